#pragma once

#include <cstdint>

namespace orvalis {

// A colour as the map code writes it: one 32-bit value laid out 0x00BBGGRR,
// red in the low byte. The colour literal "&H00E0A040" is Color{0x00E0A040}:
// red 0x40, green 0xA0, blue 0xE0.
struct Color {
    std::uint32_t value = 0;

    static constexpr Color fromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return Color{std::uint32_t{red} | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16};
    }

    constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(value); }
    constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(value >> 8); }
    constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(value >> 16); }

    friend constexpr bool operator==(Color, Color) = default;
};

// Every colour the program writes, in one place.
namespace colors {

// The window's own background, a light grey; also the colour map's ticks, which
// is what leaves the progress strip blank when a run ends.
inline constexpr Color WindowBackground{0x00E0E0E0};
// The usual system window-background colour; the default background of a view.
inline constexpr Color White{0x00FFFFFF};

// Progress ticks, one colour per phase.
inline constexpr Color BumpTick{0x008080FF};
inline constexpr Color RiverTick{0x0080FF80};
inline constexpr Color SmoothTick{0x00FF8080};
inline constexpr Color PeakTick{0x00FF80FF};
inline constexpr Color MonoTick{0x0080FFFF};
inline constexpr Color ColorTick{0x00E0E0E0};

// Colour map: rivers and the shallow sea share one light blue.
inline constexpr Color River{0x00E0A040};
inline constexpr Color HeightAbove5{0x002060A0};
inline constexpr Color HeightAbove4{0x002080A0};
inline constexpr Color HeightAbove3{0x0030A090};
inline constexpr Color HeightAbove2{0x0030C090};
inline constexpr Color HeightAbove1{0x0040E080};
inline constexpr Color HeightAbove0{0x0040FF80};
inline constexpr Color ShallowSea{0x00E0A040};
inline constexpr Color DeepSea{0x00E08040};

// Monochrome map.
inline constexpr Color MonoLand{0x00C0C0C0};
inline constexpr Color MonoEnclosed{0x00FFFFFF};
inline constexpr Color MonoInk{0x00000000};

}  // namespace colors
}  // namespace orvalis
