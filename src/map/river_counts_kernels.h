// The river counts of SmoothAndCarve, one source for every build (see
// simd/foreach_build.h). No include guard.
//
// The number of river cells in the 5 x 5 square about every cell with x and y from
// 2 to 317, in the grid's storage order: a sum of five rows then of five columns,
// ByteLanes cells at a time. Other cells hold 0.

// out[0..ByteLanes) = the sum of in[k * stride + 0..ByteLanes) for k from -2 to 2.
inline void sumOfFive(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out) {
    Ints sum = loadInts(in - 2 * stride);
#pragma GCC unroll 4
    for (int k = -1; k <= 2; ++k) {
        sum = addBytes(sum, loadInts(in + k * stride));
    }
    storeInts(out, sum);
}

// result = before + in - out, on ByteLanes cells.
inline void slide(const std::uint8_t* before, const std::uint8_t* in, const std::uint8_t* out,
                  std::uint8_t* result) {
    storeInts(result, subBytes(addBytes(loadInts(before), loadInts(in)), loadInts(out)));
}

inline void boxSums(const std::uint8_t* flags, std::uint8_t* columnSums, std::uint8_t* counts) {
    constexpr int Width = ByteLanes;
    // Chunks of Width rows from row 2; the last one ends on row 317 and overlaps the
    // one before it, so no read leaves the column.
    constexpr int Chunks = (Last - First + 1 + Width - 1) / Width;
    const auto chunkRow = [](int chunk) {
        return std::min(First + Width * chunk, Last - Width + 1);
    };
    for (int x = 0; x < MapSize; ++x) {
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const std::size_t at = Grid<bool>::index(x, chunkRow(chunk));
            sumOfFive(flags + at, 1, columnSums + at);
        }
    }
    // Then each square's count from the one left of it: the column that comes in
    // added, the one that goes out taken away. Byte arithmetic wraps modulo 256 and
    // every true count is at most 25, so the result is exact.
    for (int chunk = 0; chunk < Chunks; ++chunk) {
        const std::size_t at = Grid<bool>::index(First, chunkRow(chunk));
        sumOfFive(columnSums + at, MapSize, counts + at);
    }
    for (int x = First + 1; x <= Last; ++x) {
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const std::size_t at = Grid<bool>::index(x, chunkRow(chunk));
            slide(counts + at - MapSize, columnSums + at + 2 * MapSize,
                  columnSums + at - 3 * MapSize, counts + at);
        }
    }
}
