#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "platform/color.h"

namespace orvalis {

// Storage on whole cache lines: a row of pixels is 1280 bytes, so every row, and
// every run of 16 pixels from a column that is a multiple of 16, then fills whole
// lines, which the renderers' 64-byte stores need to write one line each.
template <typename T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t Alignment{64};

    CacheLineAllocator() = default;
    template <typename U>
    explicit CacheLineAllocator(const CacheLineAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Alignment)); }
    // Unsized, which clang declares only with -fsized-deallocation.
    void deallocate(T* p, std::size_t) { ::operator delete(p, Alignment); }

    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) = default;
};

// A 320 x 320 picture held in memory: the persistent image of a map view.
// Origin top left, x to the right, y downwards. Pixels are stored row by row.
class Surface {
public:
    static constexpr int Width = 320;
    static constexpr int Height = 320;

    explicit Surface(Color background = colors::White);

    Color background() const { return background_; }
    // Changes the colour that clear() fills with; the image itself is left as it is.
    void setBackground(Color background) { background_ = background; }

    // Every pixel takes the background colour.
    void clear();

    void setPixel(int x, int y, Color color) {
        assert(contains(x, y));
        pixels_[index(x, y)] = color.value;
    }
    Color pixel(int x, int y) const {
        assert(contains(x, y));
        return Color{pixels_[index(x, y)]};
    }

    // All pixels, row by row from the top, each a 0x00BBGGRR value.
    std::span<const std::uint32_t> pixels() const { return pixels_; }
    std::span<std::uint32_t> pixels() { return pixels_; }

    static constexpr bool contains(int x, int y) {
        return x >= 0 && x < Width && y >= 0 && y < Height;
    }

    friend bool operator==(const Surface&, const Surface&) = default;

private:
    static constexpr std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x);
    }

    Color background_;
    std::vector<std::uint32_t, CacheLineAllocator<std::uint32_t>> pixels_;
};

}  // namespace orvalis
