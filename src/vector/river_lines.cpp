#include "vector/river_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace orvalis {

namespace {

// The neighbours in the order the lines take them: sideways first, then diagonally.
constexpr GridCell Steps[8] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                               {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// A byte per cell and one ring of cells around the grid, column by column as the grid:
// bit 0 for a river cell, bit 1 once the cell is on a line.
constexpr int Side = MapSize + 2;
enum : std::uint8_t { RiverBit = 1, OnLineBit = 2 };

class RiverWalk {
public:
    explicit RiverWalk(const Grid<bool>& rivers) : marks_(std::size_t{Side} * Side, 0) {
        static_assert(sizeof(bool) == 1);
        const bool* cells = rivers.cells().data();
        for (int x = 0; x < MapSize; ++x) {
            std::memcpy(&marks_[at({x, 0})], cells + Grid<bool>::index(x, 0), MapSize);
        }
    }

    bool river(GridCell cell) const { return (marks_[at(cell)] & RiverBit) != 0; }
    bool onLine(GridCell cell) const { return (marks_[at(cell)] & OnLineBit) != 0; }

    int riverNeighbours(GridCell cell) const {
        int count = 0;
        for (const GridCell& step : Steps) {
            count += river({cell.x + step.x, cell.y + step.y}) ? 1 : 0;
        }
        return count;
    }

    // The first river neighbour of cell, in the order of Steps, that is on a line or
    // not as asked, leaving out the cell came from and its own neighbours.
    std::optional<GridCell> neighbour(GridCell cell, bool wantOnLine,
                                      std::optional<GridCell> cameFrom = std::nullopt) const {
        for (const GridCell& step : Steps) {
            const GridCell next{cell.x + step.x, cell.y + step.y};
            if (river(next) && onLine(next) == wantOnLine &&
                !(cameFrom && std::abs(next.x - cameFrom->x) <= 1 &&
                  std::abs(next.y - cameFrom->y) <= 1)) {
                return next;
            }
        }
        return std::nullopt;
    }

    RiverLine lineFrom(GridCell start) {
        RiverLine line;
        if (const auto joined = neighbour(start, true)) {
            line.cells.push_back(*joined);
        }
        GridCell cell = start;
        mark(cell);
        line.cells.push_back(cell);
        while (const auto next = neighbour(cell, false)) {
            cell = *next;
            mark(cell);
            line.cells.push_back(cell);
        }
        const std::optional<GridCell> previous =
            line.cells.size() > 1 ? std::optional(line.cells[line.cells.size() - 2]) : std::nullopt;
        if (const auto joined = neighbour(cell, true, previous)) {
            line.cells.push_back(*joined);
        }
        if (line.cells.size() == 1) {
            line.cells.push_back(cell);
        }
        return line;
    }

private:
    // Cells outside the grid, up to one step away, fall on the ring around it.
    static std::size_t at(GridCell cell) {
        return static_cast<std::size_t>(cell.x + 1) * Side + static_cast<std::size_t>(cell.y + 1);
    }
    void mark(GridCell cell) { marks_[at(cell)] |= OnLineBit; }

    std::vector<std::uint8_t> marks_;
};

// The river cells in reading order: rows from the top, each from the left.
std::vector<GridCell> riverCellsInReadingOrder(const Grid<bool>& rivers) {
    std::vector<GridCell> cells;
    const bool* flags = rivers.cells().data();
    // Most of the grid is no river: eight cells at a time are passed over where none is.
    for (std::size_t i = 0; i < Grid<bool>::CellCount; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, flags + i, sizeof eight);
        if (eight == 0) {
            continue;
        }
        for (std::size_t j = i; j < i + 8; ++j) {
            if (flags[j]) {
                cells.push_back({static_cast<int>(j / MapSize), static_cast<int>(j % MapSize)});
            }
        }
    }
    std::sort(cells.begin(), cells.end(),
              [](GridCell a, GridCell b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return cells;
}

}  // namespace

std::vector<RiverLine> riverLines(const Grid<bool>& rivers) {
    static_assert(Grid<bool>::CellCount % 8 == 0);
    RiverWalk walk(rivers);
    const std::vector<GridCell> cells = riverCellsInReadingOrder(rivers);
    std::vector<RiverLine> lines;
    for (const bool endsOnly : {true, false}) {
        for (const GridCell& cell : cells) {
            if (!walk.onLine(cell) && (!endsOnly || walk.riverNeighbours(cell) <= 1)) {
                lines.push_back(walk.lineFrom(cell));
            }
        }
    }
    return lines;
}

double riverLength(const RiverLine& line) {
    double length = 0;
    for (std::size_t i = 1; i < line.cells.size(); ++i) {
        const GridCell& cell = line.cells[i];
        const GridCell& before = line.cells[i - 1];
        const bool diagonal = cell.x != before.x && cell.y != before.y;
        length += cell == before ? 0.0 : diagonal ? std::sqrt(2.0) : 1.0;
    }
    return length;
}

}  // namespace orvalis
