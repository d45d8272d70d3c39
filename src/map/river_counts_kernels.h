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
    // Each group of Walk chunks walks the grid along x, holding in registers the
    // column sums of its last five columns, at column % 5, and the count of the
    // square it is on (narrow vectors walk two chunks at once, so that each pass
    // along x reads whole cache lines). Each square's count comes from the one left
    // of it: the column that comes in added, the one that goes out taken away. Byte
    // arithmetic wraps modulo 256 and every true count is at most 25, so the result
    // is exact.
    constexpr int Walk = Width < 64 ? 2 : 1;
    static_assert(Chunks % Walk == 0);
    static_assert((Last - First) % 5 == 0, "the walk along x takes five columns a turn");
    for (int first = 0; first < Chunks; first += Walk) {
        const std::uint8_t* column[Walk];
        std::uint8_t* out[Walk];
        Ints window[5][Walk];
        Ints count[Walk];
#pragma GCC unroll 2
        for (int w = 0; w < Walk; ++w) {
            column[w] = flags + Grid<bool>::index(0, ChunkRows[first + w]);
            out[w] = counts + Grid<bool>::index(0, ChunkRows[first + w]);
            count[w] = zeroInts();
#pragma GCC unroll 5
            for (int x = 0; x < 5; ++x) {
                window[x][w] = sumOfFive(column[w] + MapSize * x);
                count[w] = addBytes(count[w], window[x][w]);
            }
            storeInts(out[w] + MapSize * First, count[w]);
        }
        for (int x = First + 1; x <= Last; x += 5) {
            // Column x + k + 2 takes the place of column x + k - 3, at k.
#pragma GCC unroll 5
            for (int k = 0; k < 5; ++k) {
#pragma GCC unroll 2
                for (int w = 0; w < Walk; ++w) {
                    const Ints coming = sumOfFive(column[w] + MapSize * (x + k + 2));
                    count[w] = subBytes(addBytes(count[w], coming), window[k][w]);
                    window[k][w] = coming;
                    storeInts(out[w] + MapSize * (x + k), count[w]);
                }
            }
        }
    }
}
