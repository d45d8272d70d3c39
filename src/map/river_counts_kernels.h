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
    for (int chunk = 0; chunk < Chunks; ++chunk) {
        const int row = std::min(First + Width * chunk, Last - Width + 1);
        const std::uint8_t* const in = flags + row;
        std::uint8_t* const out = counts + row;
        // The column sums of the square about column x are those of columns x - 2
        // to x + 2, the last five, kept in a ring indexed by column % 5.
        Ints window[5];
        Ints count = zeroInts();
        for (int x = 0; x < 5; ++x) {
            window[x] = sumOfFive(in + Grid<bool>::index(x, 0));
            count = addBytes(count, window[x]);
        }
        storeInts(out + Grid<bool>::index(First, 0), count);
        // Then each square's count from the one left of it: the column that comes in
        // added, the one that goes out taken away. Byte arithmetic wraps modulo 256
        // and every true count is at most 25, so the result is exact.
        // Five columns a round, so that the ring's places are known when compiling:
        // column x + 2 takes the place of column x - 3, place (x - 3) % 5.
        static_assert((Last - First) % 5 == 0);
        for (int x0 = First + 1; x0 <= Last; x0 += 5) {
#pragma GCC unroll 5
            for (int leaving = 0; leaving < 5; ++leaving) {
                const int x = x0 + leaving;
                const Ints coming = sumOfFive(in + Grid<bool>::index(x + 2, 0));
                count = subBytes(addBytes(count, coming), window[leaving]);
                window[leaving] = coming;
                storeInts(out + Grid<bool>::index(x, 0), count);
            }
        }
    }
}
