#pragma once

#include <vector>

#include "map/island_map.h"

namespace orvalis {

struct GridCell {
    int x = 0;
    int y = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// One line of river: the cells whose centres it passes through, in order.
struct RiverLine {
    std::vector<GridCell> cells;
};

// The river cells cut into lines through their centres, each step from a cell to one
// of its eight neighbours. Every river cell is on at least one line, and only river
// cells are; a cell where lines meet is on each of them.
//
// The cut, which depends on the river cells alone:
// - Cells are taken in reading order (rows from the top, each row from the left).
//   Lines start first at the cells not yet on a line that have at most one river
//   cell among their eight neighbours (the ends of rivers, and lone cells), then at
//   any cell not yet on a line (loops and what is left of blobs).
// - A line that starts beside a cell already on a line begins at that cell, so the
//   river network stays joined.
// - From each cell the line goes on to the first neighbour not yet on a line, in the
//   order east, south, west, north, south-east, south-west, north-west, north-east:
//   sideways neighbours before diagonal ones, so a line never cuts a corner that a
//   river cell fills. Where no such neighbour is left, the line ends; if a neighbour
//   is on a line already (a fork, or the far side of a blob) and is neither the cell
//   it came from nor a neighbour of that cell, the first of them in the same order is
//   its last cell. (A neighbour of the cell it came from would close a triangle of
//   three cells, as at the end of a river that turns a corner.)
// - A lone river cell is a line of two points, both on its centre.
std::vector<RiverLine> riverLines(const Grid<bool>& rivers);

// A line's length in cells: 1 a step sideways, the square root of 2 a step diagonally.
double riverLength(const RiverLine& line);

}  // namespace orvalis
