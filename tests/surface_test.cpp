#include "platform/surface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvalis {
namespace {

TEST(surface, starts_filled_with_its_background) {
    const Surface surface(Color{0x00123456});
    EXPECT_EQ(surface.pixels().size(), 320u * 320u);
    EXPECT_TRUE(std::all_of(surface.pixels().begin(), surface.pixels().end(),
                            [](std::uint32_t p) { return p == 0x00123456; }));
}

TEST(surface, a_pixel_reads_back_and_a_later_setting_replaces_it) {
    Surface surface;
    surface.setPixel(319, 0, colors::River);
    surface.setPixel(0, 319, colors::DeepSea);
    surface.setPixel(0, 319, colors::MonoInk);
    EXPECT_EQ(surface.pixel(319, 0), colors::River);
    EXPECT_EQ(surface.pixel(0, 319), colors::MonoInk);
    // Rows are stored from the top, each from the left.
    EXPECT_EQ(surface.pixels()[319], colors::River.value);
    EXPECT_EQ(surface.pixels()[319u * 320u], colors::MonoInk.value);
}

TEST(surface, clear_fills_with_the_current_background) {
    Surface surface(colors::White);
    surface.setPixel(5, 5, colors::MonoInk);
    surface.setBackground(colors::WindowBackground);
    EXPECT_EQ(surface.pixel(0, 0), colors::White);  // not until cleared
    surface.clear();
    EXPECT_EQ(surface.pixel(5, 5), colors::WindowBackground);
    EXPECT_EQ(surface.pixel(0, 0), colors::WindowBackground);
}

TEST(color, channels_are_laid_out_bbggrr) {
    constexpr Color color{0x00E0A040};
    static_assert(color.red() == 0x40 && color.green() == 0xA0 && color.blue() == 0xE0);
    static_assert(Color::fromRgb(0x40, 0xA0, 0xE0) == color);
    static_assert(colors::BumpTick == Color::fromRgb(0xFF, 0x80, 0x80));
    SUCCEED();
}

}  // namespace
}  // namespace orvalis
