// The vector operations of the SSE2 build, which its kernels are written against
// (every build's ops header gives the same names). Included by
// simd/foreach_build.h inside orvalis::simd::baseline; no include guard.
//
// Ints holds 16 bytes, or 4 32-bit words; Floats holds 4 floats. Most operations
// are one instruction; those that SSE2 has no instruction for (the floor of doubles,
// the fused multiply-adds, the turning of 8 x 8 floats) take a few, with the same
// results as the other builds' one, so a kernel gives the same bits on every build.

// 128-bit vectors (see simd/foreach_build.h).
#define ORVALIS_WIDE_VECTORS 0

using Ints = __m128i;
using Floats = __m128;
constexpr int ByteLanes = 16;
constexpr int WordLanes = 4;

inline Ints loadInts(const void* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void storeInts(void* p, Ints v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Ints zeroInts() {
    return _mm_setzero_si128();
}
inline Ints splatWords(std::uint32_t w) {
    return _mm_set1_epi32(static_cast<int>(w));
}

inline Ints bitAnd(Ints a, Ints b) {
    return _mm_and_si128(a, b);
}
inline Ints bitOr(Ints a, Ints b) {
    return _mm_or_si128(a, b);
}
inline Ints bitXor(Ints a, Ints b) {
    return _mm_xor_si128(a, b);
}
// The bits of a that are clear in b.
inline Ints bitAndNot(Ints a, Ints b) {
    return _mm_andnot_si128(b, a);
}

// Bytes added and taken away modulo 256.
inline Ints addBytes(Ints a, Ints b) {
    return _mm_add_epi8(a, b);
}
inline Ints subBytes(Ints a, Ints b) {
    return _mm_sub_epi8(a, b);
}
// Bytes added and taken away as unsigned values held to 0 to 255.
inline Ints addBytesSaturated(Ints a, Ints b) {
    return _mm_adds_epu8(a, b);
}
inline Ints subBytesSaturated(Ints a, Ints b) {
    return _mm_subs_epu8(a, b);
}
// All-ones bytes where a equals b, or where a is greater than b as signed bytes;
// zero bytes elsewhere.
inline Ints equalBytes(Ints a, Ints b) {
    return _mm_cmpeq_epi8(a, b);
}
inline Ints greaterThanBytes(Ints a, Ints b) {
    return _mm_cmpgt_epi8(a, b);
}

inline Ints subWords(Ints a, Ints b) {
    return _mm_sub_epi32(a, b);
}
template <int Bits>
inline Ints shiftWordsLeft(Ints v) {
    return _mm_slli_epi32(v, Bits);
}
template <int Bits>
inline Ints shiftWordsRight(Ints v) {
    return _mm_srli_epi32(v, Bits);
}

inline Ints addWords(Ints a, Ints b) {
    return _mm_add_epi32(a, b);
}
inline Ints splatBytes(std::uint8_t b) {
    return _mm_set1_epi8(static_cast<char>(b));
}

// Four vectors of signed words, each saturated to a byte from 0 to 255, in order.
inline Ints packWordsToBytes(Ints a, Ints b, Ints c, Ints d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// ifSet where the byte of flags is 1, otherwise where it is 0; flags holds only
// bytes 0 and 1 (bool values).
inline Ints selectWhereFlag(Ints flags, Ints ifSet, Ints otherwise) {
    const __m128i set = _mm_sub_epi8(_mm_setzero_si128(), flags);
    return _mm_or_si128(_mm_and_si128(set, ifSet), _mm_andnot_si128(set, otherwise));
}

// Signed 32-bit words to floats, rounded to nearest (exact below 2^24).
inline Floats wordsToFloats(Ints v) {
    return _mm_cvtepi32_ps(v);
}
inline Floats loadFloats(const float* p) {
    return _mm_loadu_ps(p);
}
inline Floats splatFloats(float f) {
    return _mm_set1_ps(f);
}
inline Floats mulFloats(Floats a, Floats b) {
    return _mm_mul_ps(a, b);
}
inline Floats addFloats(Floats a, Floats b) {
    return _mm_add_ps(a, b);
}
inline Floats subFloats(Floats a, Floats b) {
    return _mm_sub_ps(a, b);
}
// The even lanes of v, in order, then the odd ones.
inline Floats evensThenOdds(Floats v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 0));
}
// Loads and stores of whole vectors at addresses aligned to their size.
inline Floats loadAlignedFloats(const float* p) {
    return _mm_load_ps(p);
}
inline void storeAlignedFloats(float* p, Floats v) {
    _mm_store_ps(p, v);
}
// The lanes of v whose bits are set in Lanes turned to -0.0. SSE2 has no blend, so
// a lane is cleared and then given the sign bit.
template <int Lanes>
inline Floats negativeZeroIn(Floats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        constexpr auto lane = [](int i) { return (Lanes >> i & 1) != 0; };
        const __m128 keep = _mm_castsi128_ps(
            _mm_set_epi32(lane(3) ? 0 : -1, lane(2) ? 0 : -1, lane(1) ? 0 : -1, lane(0) ? 0 : -1));
        const __m128 sign = _mm_set_ps(lane(3) ? -0.0f : 0.0f, lane(2) ? -0.0f : 0.0f,
                                       lane(1) ? -0.0f : 0.0f, lane(0) ? -0.0f : 0.0f);
        return _mm_or_ps(_mm_and_ps(v, keep), sign);
    }
}

// SSE2's minimum and maximum, a < b ? a : b and a > b ? a : b (b where either is
// NaN). Emscripten carries them out as a comparison and a select; WebAssembly's
// pseudo-minimum and pseudo-maximum, y < x ? y : x and x < y ? y : x, are the same
// with the operands the other way round, and one instruction each.
#if ORVALIS_ARCH != ORVALIS_WASM
inline Floats sseMin(Floats a, Floats b) {
    return _mm_min_ps(a, b);
}
inline Floats sseMax(Floats a, Floats b) {
    return _mm_max_ps(a, b);
}
#else
inline Floats sseMin(Floats a, Floats b) {
    return wasm_f32x4_pmin(b, a);
}
inline Floats sseMax(Floats a, Floats b) {
    return wasm_f32x4_pmax(b, a);
}
#endif

// The larger of a and b, as the instruction takes them: b where either is NaN.
inline Floats maxFloats(Floats a, Floats b) {
    return sseMax(a, b);
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Floats clampFloats(Floats v, Floats lo, Floats hi) {
    return sseMin(sseMax(v, lo), hi);
}

// Each float rounded towards zero to a signed word; exact for floats of magnitude
// below 2^31.
inline Ints truncToWords(Floats v) {
#if ORVALIS_ARCH != ORVALIS_WASM
    return _mm_cvttps_epi32(v);
#else
    // Emscripten carries _mm_cvttps_epi32 out one lane at a time in scalar code;
    // WebAssembly's own conversion gives the same words below 2^31.
    return wasm_i32x4_trunc_sat_f32x4(v);
#endif
}

// The ceiling of each float as a signed word; exact for floats of magnitude below 2^31.
inline Ints ceilToWords(Floats v) {
    // SSE2 cannot round upwards: the truncation, plus one where that fell below v.
    const __m128i truncated = truncToWords(v);
    return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), v)));
}

// The lanes where a comparison of floats holds, as a vector of all-ones lanes or
// (AVX-512) a mask register. "Less than" and "greater than" fail on NaN, as C++'s
// operators do; "not less than" holds on NaN.
using Lanes = Floats;
inline Lanes lessThan(Floats a, Floats b) {
    return _mm_cmplt_ps(a, b);
}
inline Lanes notLessThan(Floats a, Floats b) {
    return _mm_cmpnlt_ps(a, b);
}
inline Lanes greaterThan(Floats a, Floats b) {
    return _mm_cmpgt_ps(a, b);
}
inline Lanes bothLanes(Lanes a, Lanes b) {
    return _mm_and_ps(a, b);
}
inline Lanes eitherLanes(Lanes a, Lanes b) {
    return _mm_or_ps(a, b);
}
// The lanes of `lanes` where a is not less than b.
inline Lanes keepNotLessThan(Lanes lanes, Floats a, Floats b) {
    return _mm_and_ps(lanes, _mm_cmpnlt_ps(a, b));
}
// Bit i set where lane i holds.
inline unsigned laneBits(Lanes m) {
    return static_cast<unsigned>(_mm_movemask_ps(m));
}
// Four comparisons' lanes, in order, as bytes: 0xff where a lane holds, else 0.
inline Ints lanesToBytes(Lanes a, Lanes b, Lanes c, Lanes d) {
    return _mm_packs_epi16(_mm_packs_epi32(_mm_castps_si128(a), _mm_castps_si128(b)),
                           _mm_packs_epi32(_mm_castps_si128(c), _mm_castps_si128(d)));
}

// Sixteen bools from bit i of `bits` to flags[i].
inline void storeFlags16(bool* flags, unsigned bits) {
    // SSE2 has no byte shuffle: each eight flags are looked up as one word.
    static constexpr auto Spread = [] {
        std::array<std::uint64_t, 256> spread{};
        for (unsigned b = 0; b < 256; ++b) {
            for (int i = 0; i < 8; ++i) {
                spread[b] |= std::uint64_t{(b >> i) & 1u} << (8 * i);
            }
        }
        return spread;
    }();
    const std::uint64_t low = Spread[bits & 0xffu];
    const std::uint64_t high = Spread[bits >> 8 & 0xffu];
    std::memcpy(flags, &low, sizeof low);
    std::memcpy(flags + 8, &high, sizeof high);
}

inline void storeFloats(float* p, Floats v) {
    _mm_storeu_ps(p, v);
}

// The interleaves of 8-, 16-, 32- or 64-bit elements, within each 128-bit lane:
// the low (or high) halves of a and b, element by element.
template <int Bits>
inline Ints interleaveLow(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm_unpacklo_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm_unpacklo_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm_unpacklo_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm_unpacklo_epi64(a, b);
    }
}
template <int Bits>
inline Ints interleaveHigh(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm_unpackhi_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm_unpackhi_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm_unpackhi_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm_unpackhi_epi64(a, b);
    }
}

// Doubles holds 2 doubles. HalfFloats holds the floats of one Doubles and HalfInts
// its 32-bit words, in the low lanes of a register.
using Doubles = __m128d;
using HalfFloats = __m128;
using HalfInts = __m128i;
constexpr int DoubleLanes = 2;

// The lower or upper half of the lanes of v.
inline HalfFloats lowHalf(Floats v) {
    return v;
}
inline HalfFloats highHalf(Floats v) {
    return _mm_movehl_ps(v, v);
}
// p need not be 8-byte aligned: the bytes go through memcpy, which compiles to the
// same one load.
inline HalfFloats loadHalfFloats(const float* p) {
    double pair;
    std::memcpy(&pair, p, sizeof pair);
    return _mm_castpd_ps(_mm_load_sd(&pair));
}
inline void storeHalfFloats(float* p, HalfFloats v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}
inline HalfFloats addHalfFloats(HalfFloats a, HalfFloats b) {
    return _mm_add_ps(a, b);
}
// The lanes of v whose bits are set in Lanes turned to -0.0 (HalfFloats is Floats here).
template <int Lanes>
inline HalfFloats negativeZeroInHalf(HalfFloats v) {
    return negativeZeroIn<Lanes>(v);
}
// DoubleLanes bytes from p, each as a double.
inline Doubles bytesToDoubles(const std::uint8_t* p) {
    return _mm_set_pd(p[1], p[0]);
}
inline void storeHalfInts(void* p, HalfInts v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Floats widened to doubles, exactly, and doubles rounded to nearest floats.
inline Doubles toDoubles(HalfFloats v) {
    return _mm_cvtps_pd(v);
}
inline HalfFloats toFloats(Doubles v) {
    return _mm_cvtpd_ps(v);
}
inline Doubles splatDoubles(double d) {
    return _mm_set1_pd(d);
}
inline Doubles mulDoubles(Doubles a, Doubles b) {
    return _mm_mul_pd(a, b);
}
inline Doubles zeroDoubles() {
    return _mm_setzero_pd();
}
inline Doubles addDoubles(Doubles a, Doubles b) {
    return _mm_add_pd(a, b);
}
// The smaller or larger of a and b, as the instructions take them: b where either is
// NaN (in WebAssembly, as for floats above).
inline Doubles minDoubles(Doubles a, Doubles b) {
#if ORVALIS_ARCH != ORVALIS_WASM
    return _mm_min_pd(a, b);
#else
    return wasm_f64x2_pmin(b, a);
#endif
}
inline Doubles maxDoubles(Doubles a, Doubles b) {
#if ORVALIS_ARCH != ORVALIS_WASM
    return _mm_max_pd(a, b);
#else
    return wasm_f64x2_pmax(b, a);
#endif
}
// a * b + c, a * b - c and c - a * b. SSE2 has no fused form: the product and the
// sum each round, which gives the same bits as one rounding wherever the product is
// exact, and the kernels take them only there (see simd/dispatch.h).
inline Doubles mulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm_add_pd(_mm_mul_pd(a, b), c);
}
inline Doubles mulSubDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm_sub_pd(_mm_mul_pd(a, b), c);
}
inline Doubles negMulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm_sub_pd(c, _mm_mul_pd(a, b));
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Doubles clampDoubles(Doubles v, Doubles lo, Doubles hi) {
    return minDoubles(maxDoubles(v, lo), hi);
}
// Each double rounded towards zero to a signed word; exact within a word's range.
// Outside it, and for NaN, the word is -2^31.
inline HalfInts truncToWords(Doubles v) {
#if ORVALIS_ARCH != ORVALIS_WASM
    return _mm_cvttpd_epi32(v);
#else
    // Emscripten carries _mm_cvttpd_epi32 out one lane at a time in scalar code.
    // WebAssembly's saturating conversion gives the same words within a word's
    // range and -2^31 below it; above it, and for NaN, the lane is set to -2^31.
    const v128_t words = wasm_i32x4_trunc_sat_f64x2_zero(v);
    const v128_t fits = wasm_f64x2_lt(v, wasm_f64x2_splat(2147483648.0));
    return wasm_v128_bitselect(words, wasm_i32x4_make(INT32_MIN, INT32_MIN, 0, 0),
                               wasm_i32x4_shuffle(fits, fits, 0, 2, 0, 2));
#endif
}
// The floor of each double, exact for doubles of magnitude below 2^31. Beyond that
// (and for NaN) the lane is some whole number at or below -2^31, so a kernel that
// takes such a lane must not trust it: the smoothing's carve sends those lanes the
// plain way, and is left with a lowering count of 0 for the negative ones.
inline Doubles floorDoubles(Doubles v) {
#if ORVALIS_ARCH != ORVALIS_WASM
    // SSE2 cannot round downwards: the truncation, less one where that is above v.
    const Doubles truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    return _mm_sub_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, v), _mm_set1_pd(1.0)));
#else
    return wasm_f64x2_floor(v);
#endif
}

// The lanes where a comparison of doubles holds, as for floats.
using DoubleMask = __m128d;
inline DoubleMask noDoubleLanes() {
    return _mm_setzero_pd();
}
inline DoubleMask notLessThanDoubles(Doubles a, Doubles b) {
    return _mm_cmpnlt_pd(a, b);
}
inline DoubleMask eitherDoubleLanes(DoubleMask a, DoubleMask b) {
    return _mm_or_pd(a, b);
}
inline bool anyDoubleLane(DoubleMask m) {
    return _mm_movemask_pd(m) != 0;
}

// v with its lane `lane` taken from `from`.
inline Doubles withLaneFrom(Doubles v, int lane, Doubles from) {
    return lane == 0 ? _mm_move_sd(v, from) : _mm_move_sd(from, v);
}

// v moved up one lane, with the last lane of `before` in lane 0; v moved down one
// lane, with the first lane of `after` in the last. One shuffle each.
inline Doubles laneUp(Doubles v, Doubles before) {
    return _mm_shuffle_pd(before, v, 1);
}
inline Doubles laneDown(Doubles v, Doubles after) {
    return _mm_shuffle_pd(v, after, 1);
}

// Eight runs of eight floats, from runAt(k) for k = 0 to 7, turned round into
// `turned`, 16-byte aligned: turned[8 j + k] = runAt(k)[j]. Four squares of 4 x 4.
template <typename RunAt>
__attribute__((always_inline)) inline void turnEightsIn(RunAt runAt, float* turned) {
#pragma GCC unroll 2
    for (int k0 = 0; k0 < 8; k0 += 4) {
#pragma GCC unroll 2
        for (int j0 = 0; j0 < 8; j0 += 4) {
            __m128 r0 = _mm_loadu_ps(runAt(k0) + j0);
            __m128 r1 = _mm_loadu_ps(runAt(k0 + 1) + j0);
            __m128 r2 = _mm_loadu_ps(runAt(k0 + 2) + j0);
            __m128 r3 = _mm_loadu_ps(runAt(k0 + 3) + j0);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(turned + 8 * j0 + k0, r0);
            _mm_store_ps(turned + 8 * (j0 + 1) + k0, r1);
            _mm_store_ps(turned + 8 * (j0 + 2) + k0, r2);
            _mm_store_ps(turned + 8 * (j0 + 3) + k0, r3);
        }
    }
}

// The other way: runAt(k)[j] = turned[8 j + k], for every j or, unless `whole`,
// where rowFlagsAt(k)[j] is -1 (it is 0 elsewhere). SSE2 has no masked store but a
// non-temporal one, so a partial run is written float by float.
template <typename RunAt, typename RowFlagsAt>
__attribute__((always_inline)) inline void turnEightsOut(const float* turned, RunAt runAt,
                                                         bool whole, RowFlagsAt rowFlagsAt) {
#pragma GCC unroll 2
    for (int j0 = 0; j0 < 8; j0 += 4) {
#pragma GCC unroll 2
        for (int k0 = 0; k0 < 8; k0 += 4) {
            __m128 r[4] = {_mm_load_ps(turned + 8 * j0 + k0), _mm_load_ps(turned + 8 * (j0 + 1) + k0),
                           _mm_load_ps(turned + 8 * (j0 + 2) + k0),
                           _mm_load_ps(turned + 8 * (j0 + 3) + k0)};
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                float* const run = runAt(k0 + i) + j0;
                if (whole) {
                    _mm_storeu_ps(run, r[i]);
                } else {
                    alignas(16) float values[4];
                    _mm_store_ps(values, r[i]);
                    const std::int32_t* const flags = rowFlagsAt(k0 + i) + j0;
                    for (int j = 0; j < 4; ++j) {
                        if (flags[j] == -1) {
                            run[j] = values[j];
                        }
                    }
                }
            }
        }
    }
}
