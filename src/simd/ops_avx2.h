// The vector operations of the AVX2 build, which its kernels are written against
// (every build's ops header gives the same names). Included by
// simd/foreach_build.h inside orvalis::simd::avx2; no include guard.
//
// Ints holds 32 bytes, or 8 32-bit words; Floats holds 8 floats. Every
// operation is one instruction whose results are the same on every build, so a
// kernel gives the same bits on every build.

// 256-bit vectors (see simd/foreach_build.h).
#define ORVALIS_WIDE_VECTORS 1

using Ints = __m256i;
using Floats = __m256;
constexpr int ByteLanes = 32;
constexpr int WordLanes = 8;

inline Ints loadInts(const void* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void storeInts(void* p, Ints v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline Ints zeroInts() {
    return _mm256_setzero_si256();
}
inline Ints splatWords(std::uint32_t w) {
    return _mm256_set1_epi32(static_cast<int>(w));
}

inline Ints bitAnd(Ints a, Ints b) {
    return _mm256_and_si256(a, b);
}
inline Ints bitOr(Ints a, Ints b) {
    return _mm256_or_si256(a, b);
}
inline Ints bitXor(Ints a, Ints b) {
    return _mm256_xor_si256(a, b);
}
// The bits of a that are clear in b.
inline Ints bitAndNot(Ints a, Ints b) {
    return _mm256_andnot_si256(b, a);
}

// Bytes added and taken away modulo 256.
inline Ints addBytes(Ints a, Ints b) {
    return _mm256_add_epi8(a, b);
}
inline Ints subBytes(Ints a, Ints b) {
    return _mm256_sub_epi8(a, b);
}
// Bytes added and taken away as unsigned values held to 0 to 255.
inline Ints addBytesSaturated(Ints a, Ints b) {
    return _mm256_adds_epu8(a, b);
}
inline Ints subBytesSaturated(Ints a, Ints b) {
    return _mm256_subs_epu8(a, b);
}
// All-ones bytes where a equals b, or where a is greater than b as signed bytes;
// zero bytes elsewhere.
inline Ints equalBytes(Ints a, Ints b) {
    return _mm256_cmpeq_epi8(a, b);
}
inline Ints greaterThanBytes(Ints a, Ints b) {
    return _mm256_cmpgt_epi8(a, b);
}

inline Ints subWords(Ints a, Ints b) {
    return _mm256_sub_epi32(a, b);
}
template <int Bits>
inline Ints shiftWordsLeft(Ints v) {
    return _mm256_slli_epi32(v, Bits);
}
template <int Bits>
inline Ints shiftWordsRight(Ints v) {
    return _mm256_srli_epi32(v, Bits);
}

inline Ints addWords(Ints a, Ints b) {
    return _mm256_add_epi32(a, b);
}
inline Ints splatBytes(std::uint8_t b) {
    return _mm256_set1_epi8(static_cast<char>(b));
}

// Four vectors of signed words, each saturated to a byte from 0 to 255, in order.
inline Ints packWordsToBytes(Ints a, Ints b, Ints c, Ints d) {
    // The packs work lane by lane; one permute puts the four-byte groups in order.
    return _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d)),
        _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// ifSet where the byte of flags is 1, otherwise where it is 0; flags holds only
// bytes 0 and 1 (bool values).
inline Ints selectWhereFlag(Ints flags, Ints ifSet, Ints otherwise) {
    return _mm256_blendv_epi8(otherwise, ifSet, _mm256_slli_epi16(flags, 7));
}

// Signed 32-bit words to floats, rounded to nearest (exact below 2^24).
inline Floats wordsToFloats(Ints v) {
    return _mm256_cvtepi32_ps(v);
}
inline Floats loadFloats(const float* p) {
    return _mm256_loadu_ps(p);
}
inline Floats splatFloats(float f) {
    return _mm256_set1_ps(f);
}
inline Floats mulFloats(Floats a, Floats b) {
    return _mm256_mul_ps(a, b);
}
inline Floats addFloats(Floats a, Floats b) {
    return _mm256_add_ps(a, b);
}
inline Floats subFloats(Floats a, Floats b) {
    return _mm256_sub_ps(a, b);
}
// The even lanes of v, in order, then the odd ones.
inline Floats evensThenOdds(Floats v) {
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}
// Loads and stores of whole vectors at addresses aligned to their size.
inline Floats loadAlignedFloats(const float* p) {
    return _mm256_load_ps(p);
}
inline void storeAlignedFloats(float* p, Floats v) {
    _mm256_store_ps(p, v);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline Floats negativeZeroIn(Floats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        return _mm256_blend_ps(v, _mm256_set1_ps(-0.0f), Lanes);
    }
}

// The larger of a and b, as the instruction takes them: b where either is NaN.
inline Floats maxFloats(Floats a, Floats b) {
    return _mm256_max_ps(a, b);
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Floats clampFloats(Floats v, Floats lo, Floats hi) {
    return _mm256_min_ps(_mm256_max_ps(v, lo), hi);
}

// The ceiling of each float as a signed word; exact for floats of magnitude below 2^31.
inline Ints ceilToWords(Floats v) {
    return _mm256_cvtps_epi32(_mm256_round_ps(v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
}

// Each float rounded towards zero to a signed word; exact for floats of magnitude
// below 2^31.
inline Ints truncToWords(Floats v) {
    return _mm256_cvttps_epi32(v);
}

// The lanes where a comparison of floats holds, as a vector of all-ones lanes or
// (AVX-512) a mask register. "Less than" and "greater than" fail on NaN, as C++'s
// operators do; "not less than" holds on NaN.
using Lanes = Floats;
inline Lanes lessThan(Floats a, Floats b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}
inline Lanes notLessThan(Floats a, Floats b) {
    return _mm256_cmp_ps(a, b, _CMP_NLT_UQ);
}
inline Lanes greaterThan(Floats a, Floats b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
inline Lanes bothLanes(Lanes a, Lanes b) {
    return _mm256_and_ps(a, b);
}
inline Lanes eitherLanes(Lanes a, Lanes b) {
    return _mm256_or_ps(a, b);
}
// The lanes of `lanes` where a is not less than b.
inline Lanes keepNotLessThan(Lanes lanes, Floats a, Floats b) {
    return _mm256_and_ps(lanes, _mm256_cmp_ps(a, b, _CMP_NLT_UQ));
}
// Bit i set where lane i holds.
inline unsigned laneBits(Lanes m) {
    return static_cast<unsigned>(_mm256_movemask_ps(m));
}
// Four comparisons' lanes, in order, as bytes: 0xff where a lane holds, else 0.
inline Ints lanesToBytes(Lanes a, Lanes b, Lanes c, Lanes d) {
    // The packs work lane by lane; one permute puts the four-byte groups in order.
    const __m256i packed =
        _mm256_packs_epi16(_mm256_packs_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b)),
                           _mm256_packs_epi32(_mm256_castps_si256(c), _mm256_castps_si256(d)));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Sixteen bools from bit i of `bits` to flags[i].
inline void storeFlags16(bool* flags, unsigned bits) {
    // Byte i takes bit i of the mask: its byte of the mask spread out, then the bit.
    const __m128i byteOfBit = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i bitOfByte =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i set = _mm_and_si128(
        _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), byteOfBit), bitOfByte);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flags), _mm_min_epu8(set, _mm_set1_epi8(1)));
}

inline void storeFloats(float* p, Floats v) {
    _mm256_storeu_ps(p, v);
}

// The interleaves of 8-, 16-, 32- or 64-bit elements, within each 128-bit lane:
// the low (or high) halves of a and b, element by element.
template <int Bits>
inline Ints interleaveLow(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm256_unpacklo_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm256_unpacklo_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm256_unpacklo_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm256_unpacklo_epi64(a, b);
    }
}
template <int Bits>
inline Ints interleaveHigh(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm256_unpackhi_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm256_unpackhi_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm256_unpackhi_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm256_unpackhi_epi64(a, b);
    }
}

// Doubles holds 4 doubles. HalfFloats holds the floats of one Doubles and HalfInts
// its 32-bit words.
using Doubles = __m256d;
using HalfFloats = __m128;
using HalfInts = __m128i;
constexpr int DoubleLanes = 4;

// The lower or upper half of the lanes of v.
inline HalfFloats lowHalf(Floats v) {
    return _mm256_castps256_ps128(v);
}
inline HalfFloats highHalf(Floats v) {
    return _mm256_extractf128_ps(v, 1);
}
inline HalfFloats loadHalfFloats(const float* p) {
    return _mm_loadu_ps(p);
}
inline void storeHalfFloats(float* p, HalfFloats v) {
    _mm_storeu_ps(p, v);
}
inline HalfFloats addHalfFloats(HalfFloats a, HalfFloats b) {
    return _mm_add_ps(a, b);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline HalfFloats negativeZeroInHalf(HalfFloats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        return _mm_blend_ps(v, _mm_set1_ps(-0.0f), Lanes);
    }
}
// DoubleLanes bytes from p, each as a double.
inline Doubles bytesToDoubles(const std::uint8_t* p) {
    std::int32_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}
inline void storeHalfInts(void* p, HalfInts v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Floats widened to doubles, exactly, and doubles rounded to nearest floats.
inline Doubles toDoubles(HalfFloats v) {
    return _mm256_cvtps_pd(v);
}
inline HalfFloats toFloats(Doubles v) {
    return _mm256_cvtpd_ps(v);
}
inline Doubles splatDoubles(double d) {
    return _mm256_set1_pd(d);
}
inline Doubles mulDoubles(Doubles a, Doubles b) {
    return _mm256_mul_pd(a, b);
}
inline Doubles zeroDoubles() {
    return _mm256_setzero_pd();
}
inline Doubles addDoubles(Doubles a, Doubles b) {
    return _mm256_add_pd(a, b);
}
// The smaller or larger of a and b, as the instructions take them: b where either is NaN.
inline Doubles minDoubles(Doubles a, Doubles b) {
    return _mm256_min_pd(a, b);
}
inline Doubles maxDoubles(Doubles a, Doubles b) {
    return _mm256_max_pd(a, b);
}
// a * b + c, a * b - c and c - a * b, each rounded once: the same bits as the
// separate operations wherever the product is exact (see simd/dispatch.h).
inline Doubles mulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm256_fmadd_pd(a, b, c);
}
inline Doubles mulSubDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm256_fmsub_pd(a, b, c);
}
inline Doubles negMulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm256_fnmadd_pd(a, b, c);
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Doubles clampDoubles(Doubles v, Doubles lo, Doubles hi) {
    return _mm256_min_pd(_mm256_max_pd(v, lo), hi);
}
inline Doubles floorDoubles(Doubles v) {
    return _mm256_floor_pd(v);
}
// Each double rounded towards zero to a signed word; exact within a word's range.
inline HalfInts truncToWords(Doubles v) {
    return _mm256_cvttpd_epi32(v);
}

// The lanes where a comparison of doubles holds, as for floats.
using DoubleMask = __m256d;
inline DoubleMask noDoubleLanes() {
    return _mm256_setzero_pd();
}
inline DoubleMask notLessThanDoubles(Doubles a, Doubles b) {
    return _mm256_cmp_pd(a, b, _CMP_NLT_UQ);
}
inline DoubleMask eitherDoubleLanes(DoubleMask a, DoubleMask b) {
    return _mm256_or_pd(a, b);
}
inline bool anyDoubleLane(DoubleMask m) {
    return _mm256_movemask_pd(m) != 0;
}

// v with its lane `lane` taken from `from`.
inline Doubles withLaneFrom(Doubles v, int lane, Doubles from) {
    const __m256i which =
        _mm256_cmpeq_epi64(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(lane));
    return _mm256_blendv_pd(v, from, _mm256_castsi256_pd(which));
}

// v moved up one lane, with the last lane of `before` in lane 0; v moved down one
// lane, with the first lane of `after` in the last. A move across the whole
// register: a permute and a blend.
inline Doubles laneUp(Doubles v, Doubles before) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), _mm256_permute4x64_pd(before, 0xff), 1);
}
inline Doubles laneDown(Doubles v, Doubles after) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x39), _mm256_permute4x64_pd(after, 0x00), 8);
}

// Eight rows of eight floats turned round in registers: row j of the result is column j.
inline void turnEights(__m256 (&r)[8]) {
    __m256 t[8];
    __m256 u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 2; ++k) {
        u[4 * k] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * k + 1] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[4 * k + 2] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * k + 3] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// Eight runs of eight floats, from runAt(k) for k = 0 to 7, turned round into
// `turned`, 32-byte aligned: turned[8 j + k] = runAt(k)[j].
template <typename RunAt>
__attribute__((always_inline)) inline void turnEightsIn(RunAt runAt, float* turned) {
    __m256 r[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        r[k] = _mm256_loadu_ps(runAt(k));
    }
    turnEights(r);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        _mm256_store_ps(turned + 8 * j, r[j]);
    }
}

// The other way: runAt(k)[j] = turned[8 j + k], for every j or, unless `whole`,
// where rowFlagsAt(k)[j] is -1 (it is 0 elsewhere). A masked store is slow on some
// processors, so a whole run is written plainly.
template <typename RunAt, typename RowFlagsAt>
__attribute__((always_inline)) inline void turnEightsOut(const float* turned, RunAt runAt,
                                                         bool whole, RowFlagsAt rowFlagsAt) {
    __m256 r[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        r[j] = _mm256_load_ps(turned + 8 * j);
    }
    turnEights(r);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        if (whole) {
            _mm256_storeu_ps(runAt(k), r[k]);
        } else {
            _mm256_maskstore_ps(runAt(k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowFlagsAt(k))),
                                r[k]);
        }
    }
}
