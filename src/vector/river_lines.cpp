#include "vector/river_lines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace orvalis {

namespace {

// The neighbours in the order the lines take them: sideways first, then diagonally.
constexpr GridCell Steps[8] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                               {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

class RiverWalk {
public:
    explicit RiverWalk(const Grid<bool>& rivers)
        : rivers_(rivers), onLine_(Grid<bool>::CellCount, 0) {}

    bool river(int x, int y) const { return Grid<bool>::contains(x, y) && rivers_(x, y); }
    bool onLine(GridCell cell) const { return onLine_[index(cell)] != 0; }

    int riverNeighbours(GridCell cell) const {
        int count = 0;
        for (const GridCell& step : Steps) {
            count += river(cell.x + step.x, cell.y + step.y) ? 1 : 0;
        }
        return count;
    }

    // The first river neighbour of cell, in the order of Steps, that is on a line or
    // not as asked, leaving out the cell came from and its own neighbours.
    std::optional<GridCell> neighbour(GridCell cell, bool wantOnLine,
                                      std::optional<GridCell> cameFrom = std::nullopt) const {
        for (const GridCell& step : Steps) {
            const GridCell next{cell.x + step.x, cell.y + step.y};
            if (river(next.x, next.y) && onLine(next) == wantOnLine &&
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
    static std::size_t index(GridCell cell) {
        return static_cast<std::size_t>(cell.y) * MapSize + static_cast<std::size_t>(cell.x);
    }
    void mark(GridCell cell) { onLine_[index(cell)] = 1; }

    const Grid<bool>& rivers_;
    std::vector<std::uint8_t> onLine_;
};

}  // namespace

std::vector<RiverLine> riverLines(const Grid<bool>& rivers) {
    RiverWalk walk(rivers);
    std::vector<RiverLine> lines;
    for (const bool endsOnly : {true, false}) {
        for (int y = 0; y < MapSize; ++y) {
            for (int x = 0; x < MapSize; ++x) {
                const GridCell cell{x, y};
                if (walk.river(x, y) && !walk.onLine(cell) &&
                    (!endsOnly || walk.riverNeighbours(cell) <= 1)) {
                    lines.push_back(walk.lineFrom(cell));
                }
            }
        }
    }
    return lines;
}

}  // namespace orvalis
