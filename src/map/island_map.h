#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace orvalis {

// The side, in cells, of every grid and, in pixels, of both map pictures.
inline constexpr int MapSize = 320;

// A MapSize x MapSize grid addressed (x, y): x the column from the left, y the row
// from the top. Cells are stored column by column, because every phase walks x in
// its outer loop and y in its inner one.
template <typename T>
class Grid {
public:
    static constexpr std::size_t CellCount = std::size_t{MapSize} * MapSize;

    // Cache-line aligned, so that vector code can use aligned loads and stores: a
    // column is 320 cells, so every column then starts on a line as well.
    static constexpr std::align_val_t Alignment{64};

    Grid() : cells_(new (Alignment) T[CellCount]()) {}
    Grid(const Grid& other) : Grid() { *this = other; }
    Grid& operator=(const Grid& other) {
        std::copy_n(other.cells_.get(), CellCount, cells_.get());
        return *this;
    }

    T& operator()(int x, int y) {
        assert(contains(x, y));
        return cells_[index(x, y)];
    }
    const T& operator()(int x, int y) const {
        assert(contains(x, y));
        return cells_[index(x, y)];
    }

    void fill(T value) { std::fill_n(cells_.get(), CellCount, value); }

    // The cells in storage order: cell (x, y) is at index(x, y).
    std::span<T> cells() { return {cells_.get(), CellCount}; }
    std::span<const T> cells() const { return {cells_.get(), CellCount}; }

    static constexpr std::size_t index(int x, int y) {
        return static_cast<std::size_t>(x) * MapSize + static_cast<std::size_t>(y);
    }
    static constexpr bool contains(int x, int y) {
        return x >= 0 && x < MapSize && y >= 0 && y < MapSize;
    }

private:
    struct AlignedDelete {
        void operator()(T* cells) const { ::operator delete[](cells, Alignment); }
    };
    std::unique_ptr<T[], AlignedDelete> cells_;
};

// The island: created with every height 0 and every flag false.
struct IslandMap {
    // Height of the ground: land above 0, sea at 0 or below.
    Grid<float> HeightMap;
    // True where a river runs through the cell.
    Grid<bool> RiverMap;
    // True where the cell is a mountain peak.
    Grid<bool> PeakMap;
};

}  // namespace orvalis
