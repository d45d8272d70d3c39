// The river counts of SmoothAndCarve, one source for every build (see
// simd/foreach_build.h). No include guard.
//
// The number of river cells in the 5 x 5 square about every cell with x and y from
// 2 to 317, in the grid's storage order, ByteLanes rows at a time: the sums of five
// rows down each column, slid along x. Other cells hold 0.

// The sum of column[k + 0..ByteLanes) for k from -2 to 2.
inline Ints sumOfFive(const std::uint8_t* column) {
    Ints sum = loadInts(column - 2);
#pragma GCC unroll 4
    for (int k = -1; k <= 2; ++k) {
        sum = addBytes(sum, loadInts(column + k));
    }
    return sum;
}

inline void boxSums(const std::uint8_t* flags, std::uint8_t* counts) {
    constexpr int Width = ByteLanes;
    // Chunks of Width rows from row 2; the last one ends on row 317 and overlaps the
    // one before it, so no read leaves the column.
    constexpr int Chunks = (Last - First + 1 + Width - 1) / Width;
    constexpr auto ChunkRows = [] {
        std::array<int, Chunks> rows{};
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            rows[chunk] = std::min(First + Width * chunk, Last - Width + 1);
        }
        return rows;
    }();
    // The grid is read once, column after column. Each chunk keeps the column sums
    // of the last five columns, at column % 5, and the count of the square it is on.
    Ints window[5][Chunks];
    Ints count[Chunks];
    for (int chunk = 0; chunk < Chunks; ++chunk) {
        count[chunk] = zeroInts();
    }
    for (int x = 0; x < 5; ++x) {
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            window[x][chunk] = sumOfFive(flags + Grid<bool>::index(x, ChunkRows[chunk]));
            count[chunk] = addBytes(count[chunk], window[x][chunk]);
        }
    }
    for (int chunk = 0; chunk < Chunks; ++chunk) {
        storeInts(counts + Grid<bool>::index(First, ChunkRows[chunk]), count[chunk]);
    }
    // Then each square's count from the one left of it: the column that comes in
    // added, the one that goes out taken away. Byte arithmetic wraps modulo 256 and
    // every true count is at most 25, so the result is exact.
    for (int x = First + 1; x <= Last; ++x) {
        const int leaving = (x - 3) % 5;  // column x + 2 takes the place of column x - 3
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const Ints coming = sumOfFive(flags + Grid<bool>::index(x + 2, ChunkRows[chunk]));
            count[chunk] = subBytes(addBytes(count[chunk], coming), window[leaving][chunk]);
            window[leaving][chunk] = coming;
            storeInts(counts + Grid<bool>::index(x, ChunkRows[chunk]), count[chunk]);
        }
    }
}
