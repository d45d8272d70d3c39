// The vector operations of the AVX-512 build, which its kernels are written against
// (every build's ops header gives the same names). Included by
// simd/foreach_build.h inside orvalis::simd::avx512; no include guard.
//
// Ints holds 64 bytes, or 16 32-bit words; Floats holds 16 floats. Every
// operation is one instruction whose results are the same on every build, so a
// kernel gives the same bits on every build.

// 512-bit vectors (see simd/foreach_build.h).
#define ORVALIS_WIDE_VECTORS 1

using Ints = __m512i;
using Floats = __m512;
constexpr int ByteLanes = 64;
constexpr int WordLanes = 16;

inline Ints loadInts(const void* p) {
    return _mm512_loadu_si512(p);
}
inline void storeInts(void* p, Ints v) {
    _mm512_storeu_si512(p, v);
}
inline Ints zeroInts() {
    return _mm512_setzero_si512();
}
inline Ints splatWords(std::uint32_t w) {
    return _mm512_set1_epi32(static_cast<int>(w));
}

inline Ints bitAnd(Ints a, Ints b) {
    return _mm512_and_si512(a, b);
}
inline Ints bitOr(Ints a, Ints b) {
    return _mm512_or_si512(a, b);
}
inline Ints bitXor(Ints a, Ints b) {
    return _mm512_xor_si512(a, b);
}
// The bits of a that are clear in b.
inline Ints bitAndNot(Ints a, Ints b) {
    return _mm512_andnot_si512(b, a);
}

// Bytes added and taken away modulo 256.
inline Ints addBytes(Ints a, Ints b) {
    return _mm512_add_epi8(a, b);
}
inline Ints subBytes(Ints a, Ints b) {
    return _mm512_sub_epi8(a, b);
}
// Bytes added and taken away as unsigned values held to 0 to 255.
inline Ints addBytesSaturated(Ints a, Ints b) {
    return _mm512_adds_epu8(a, b);
}
inline Ints subBytesSaturated(Ints a, Ints b) {
    return _mm512_subs_epu8(a, b);
}
// All-ones bytes where a equals b, or where a is greater than b as signed bytes;
// zero bytes elsewhere.
inline Ints equalBytes(Ints a, Ints b) {
    return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b));
}
inline Ints greaterThanBytes(Ints a, Ints b) {
    return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b));
}

inline Ints subWords(Ints a, Ints b) {
    return _mm512_sub_epi32(a, b);
}
template <int Bits>
inline Ints shiftWordsLeft(Ints v) {
    return _mm512_slli_epi32(v, Bits);
}
template <int Bits>
inline Ints shiftWordsRight(Ints v) {
    return _mm512_srli_epi32(v, Bits);
}

inline Ints addWords(Ints a, Ints b) {
    return _mm512_add_epi32(a, b);
}
inline Ints splatBytes(std::uint8_t b) {
    return _mm512_set1_epi8(static_cast<char>(b));
}

// Four vectors of signed words, each saturated to a byte from 0 to 255, in order.
inline Ints packWordsToBytes(Ints a, Ints b, Ints c, Ints d) {
    // The packs work lane by lane; one permute puts the four-byte groups in order.
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
        _mm512_packus_epi16(_mm512_packs_epi32(a, b), _mm512_packs_epi32(c, d)));
}

// ifSet where the byte of flags is 1, otherwise where it is 0; flags holds only
// bytes 0 and 1 (bool values).
inline Ints selectWhereFlag(Ints flags, Ints ifSet, Ints otherwise) {
    return _mm512_mask_blend_epi8(_mm512_test_epi8_mask(flags, flags), otherwise, ifSet);
}

// Signed 32-bit words to floats, rounded to nearest (exact below 2^24).
inline Floats wordsToFloats(Ints v) {
    return _mm512_cvtepi32_ps(v);
}
inline Floats loadFloats(const float* p) {
    return _mm512_loadu_ps(p);
}
inline Floats splatFloats(float f) {
    return _mm512_set1_ps(f);
}
inline Floats mulFloats(Floats a, Floats b) {
    return _mm512_mul_ps(a, b);
}
inline Floats addFloats(Floats a, Floats b) {
    return _mm512_add_ps(a, b);
}
inline Floats subFloats(Floats a, Floats b) {
    return _mm512_sub_ps(a, b);
}
// The even lanes of v, in order, then the odd ones.
inline Floats evensThenOdds(Floats v) {
    return _mm512_permutexvar_ps(
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15), v);
}
// Loads and stores of whole vectors at addresses aligned to their size.
inline Floats loadAlignedFloats(const float* p) {
    return _mm512_load_ps(p);
}
inline void storeAlignedFloats(float* p, Floats v) {
    _mm512_store_ps(p, v);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline Floats negativeZeroIn(Floats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        return _mm512_mask_blend_ps(static_cast<__mmask16>(Lanes), v, _mm512_set1_ps(-0.0f));
    }
}

// The larger of a and b, as the instruction takes them: b where either is NaN.
inline Floats maxFloats(Floats a, Floats b) {
    return _mm512_max_ps(a, b);
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Floats clampFloats(Floats v, Floats lo, Floats hi) {
    return _mm512_min_ps(_mm512_max_ps(v, lo), hi);
}

// The ceiling of each float as a signed word; exact for floats of magnitude below 2^31.
inline Ints ceilToWords(Floats v) {
    return _mm512_cvt_roundps_epi32(v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// Each float rounded towards zero to a signed word; exact for floats of magnitude
// below 2^31.
inline Ints truncToWords(Floats v) {
    return _mm512_cvttps_epi32(v);
}

// The lanes where a comparison of floats holds, as a vector of all-ones lanes or
// (AVX-512) a mask register. "Less than" and "greater than" fail on NaN, as C++'s
// operators do; "not less than" holds on NaN.
using Lanes = __mmask16;
inline Lanes lessThan(Floats a, Floats b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
inline Lanes notLessThan(Floats a, Floats b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_NLT_UQ);
}
inline Lanes greaterThan(Floats a, Floats b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
inline Lanes bothLanes(Lanes a, Lanes b) {
    return static_cast<__mmask16>(a & b);
}
inline Lanes eitherLanes(Lanes a, Lanes b) {
    return static_cast<__mmask16>(a | b);
}
// The lanes of `lanes` where a is not less than b.
inline Lanes keepNotLessThan(Lanes lanes, Floats a, Floats b) {
    return _mm512_mask_cmp_ps_mask(lanes, a, b, _CMP_NLT_UQ);
}
// Bit i set where lane i holds.
inline unsigned laneBits(Lanes m) {
    return m;
}
// Four comparisons' lanes, in order, as bytes: 0xff where a lane holds, else 0.
inline Ints lanesToBytes(Lanes a, Lanes b, Lanes c, Lanes d) {
    return _mm512_movm_epi8(std::uint64_t{a} | std::uint64_t{b} << 16 | std::uint64_t{c} << 32 |
                            std::uint64_t{d} << 48);
}

// Sixteen bools from bit i of `bits` to flags[i].
inline void storeFlags16(bool* flags, unsigned bits) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flags),
                     _mm_maskz_mov_epi8(static_cast<__mmask16>(bits), _mm_set1_epi8(1)));
}

inline void storeFloats(float* p, Floats v) {
    _mm512_storeu_ps(p, v);
}

// The interleaves of 8-, 16-, 32- or 64-bit elements, within each 128-bit lane:
// the low (or high) halves of a and b, element by element.
template <int Bits>
inline Ints interleaveLow(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm512_unpacklo_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm512_unpacklo_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm512_unpacklo_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm512_unpacklo_epi64(a, b);
    }
}
template <int Bits>
inline Ints interleaveHigh(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return _mm512_unpackhi_epi8(a, b);
    } else if constexpr (Bits == 16) {
        return _mm512_unpackhi_epi16(a, b);
    } else if constexpr (Bits == 32) {
        return _mm512_unpackhi_epi32(a, b);
    } else {
        static_assert(Bits == 64);
        return _mm512_unpackhi_epi64(a, b);
    }
}

// Doubles holds 8 doubles. HalfFloats holds the floats of one Doubles and HalfInts
// its 32-bit words.
using Doubles = __m512d;
using HalfFloats = __m256;
using HalfInts = __m256i;
constexpr int DoubleLanes = 8;

// The lower or upper half of the lanes of v.
inline HalfFloats lowHalf(Floats v) {
    return _mm512_castps512_ps256(v);
}
inline HalfFloats highHalf(Floats v) {
    return _mm512_extractf32x8_ps(v, 1);
}
inline HalfFloats loadHalfFloats(const float* p) {
    return _mm256_loadu_ps(p);
}
inline void storeHalfFloats(float* p, HalfFloats v) {
    _mm256_storeu_ps(p, v);
}
inline HalfFloats addHalfFloats(HalfFloats a, HalfFloats b) {
    return _mm256_add_ps(a, b);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline HalfFloats negativeZeroInHalf(HalfFloats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        return _mm256_blend_ps(v, _mm256_set1_ps(-0.0f), Lanes);
    }
}
// DoubleLanes bytes from p, each as a double.
inline Doubles bytesToDoubles(const std::uint8_t* p) {
    std::int64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes)));
}
inline void storeHalfInts(void* p, HalfInts v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Floats widened to doubles, exactly, and doubles rounded to nearest floats.
inline Doubles toDoubles(HalfFloats v) {
    return _mm512_cvtps_pd(v);
}
inline HalfFloats toFloats(Doubles v) {
    return _mm512_cvtpd_ps(v);
}
inline Doubles splatDoubles(double d) {
    return _mm512_set1_pd(d);
}
inline Doubles mulDoubles(Doubles a, Doubles b) {
    return _mm512_mul_pd(a, b);
}
inline Doubles zeroDoubles() {
    return _mm512_setzero_pd();
}
inline Doubles addDoubles(Doubles a, Doubles b) {
    return _mm512_add_pd(a, b);
}
// The smaller or larger of a and b, as the instructions take them: b where either is NaN.
inline Doubles minDoubles(Doubles a, Doubles b) {
    return _mm512_min_pd(a, b);
}
inline Doubles maxDoubles(Doubles a, Doubles b) {
    return _mm512_max_pd(a, b);
}
// a * b + c, a * b - c and c - a * b, each rounded once: the same bits as the
// separate operations wherever the product is exact (see simd/dispatch.h).
inline Doubles mulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm512_fmadd_pd(a, b, c);
}
inline Doubles mulSubDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm512_fmsub_pd(a, b, c);
}
inline Doubles negMulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return _mm512_fnmadd_pd(a, b, c);
}
// max(v, lo) then min(that, hi), as the instructions take them: a NaN in v gives lo.
inline Doubles clampDoubles(Doubles v, Doubles lo, Doubles hi) {
    return _mm512_min_pd(_mm512_max_pd(v, lo), hi);
}
inline Doubles floorDoubles(Doubles v) {
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
// Each double rounded towards zero to a signed word; exact within a word's range.
inline HalfInts truncToWords(Doubles v) {
    return _mm512_cvttpd_epi32(v);
}

// The lanes where a comparison of doubles holds, as for floats.
using DoubleMask = __mmask8;
inline DoubleMask noDoubleLanes() {
    return 0;
}
inline DoubleMask notLessThanDoubles(Doubles a, Doubles b) {
    return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ);
}
inline DoubleMask eitherDoubleLanes(DoubleMask a, DoubleMask b) {
    return static_cast<__mmask8>(a | b);
}
inline bool anyDoubleLane(DoubleMask m) {
    return m != 0;
}

// v with its lane `lane` taken from `from`.
inline Doubles withLaneFrom(Doubles v, int lane, Doubles from) {
    return _mm512_mask_blend_pd(static_cast<__mmask8>(1u << lane), v, from);
}

// v moved up one lane, with the last lane of `before` in lane 0; v moved down one
// lane, with the first lane of `after` in the last. One lane rotate across the two
// registers each.
inline Doubles laneUp(Doubles v, Doubles before) {
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(v), _mm512_castpd_si512(before), 7));
}
inline Doubles laneDown(Doubles v, Doubles after) {
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(after), _mm512_castpd_si512(v), 1));
}

// The index vectors of turnEights. An element's place is six bits: which of the
// four registers (two bits), which half (one), which of eight in the half (three).
// Rows r and columns c: in, register r2 r1, element r0 c2 c1 c0; out, register
// c2 c1, element c0 r2 r1 r0. The first permute of each pair of registers brings
// c1 into the register number, the second c2, each putting the element bits where
// the next one wants them.
struct TurnIndices {
    alignas(64) std::int32_t first[2][16];
    alignas(64) std::int32_t second[2][16];
};

constexpr TurnIndices makeTurnIndices() {
    TurnIndices indices{};
    for (int fixed = 0; fixed < 2; ++fixed) {
        for (int e = 0; e < 16; ++e) {
            // Middle register (r2, c1), element r1 r0 c2 c0.
            const int r1 = e >> 3 & 1, r0 = e >> 2 & 1, c2 = e >> 1 & 1, c0 = e & 1;
            indices.first[fixed][e] = r1 << 4 | r0 << 3 | c2 << 2 | fixed << 1 | c0;
            // Out register (c2, c1), element c0 r2 r1 r0, from middle (r2, c1).
            const int outC0 = e >> 3 & 1, r2 = e >> 2 & 1, outR1 = e >> 1 & 1, outR0 = e & 1;
            indices.second[fixed][e] = r2 << 4 | outR1 << 3 | outR0 << 2 | fixed << 1 | outC0;
        }
    }
    return indices;
}

constexpr TurnIndices TurnIndex = makeTurnIndices();

// Eight rows of eight floats, two rows to a register, turned round in registers:
// register p of the result holds columns 2p and 2p + 1.
inline void turnEights(__m512 (&z)[4]) {
    __m512 middle[4];
#pragma GCC unroll 4
    for (int r2 = 0; r2 < 2; ++r2) {
#pragma GCC unroll 4
        for (int c1 = 0; c1 < 2; ++c1) {
            middle[2 * r2 + c1] = _mm512_permutex2var_ps(
                z[2 * r2], _mm512_load_si512(TurnIndex.first[c1]), z[2 * r2 + 1]);
        }
    }
#pragma GCC unroll 4
    for (int c2 = 0; c2 < 2; ++c2) {
#pragma GCC unroll 4
        for (int c1 = 0; c1 < 2; ++c1) {
            z[2 * c2 + c1] = _mm512_permutex2var_ps(
                middle[c1], _mm512_load_si512(TurnIndex.second[c2]), middle[2 + c1]);
        }
    }
}

// Eight runs of eight floats, from runAt(k) for k = 0 to 7, turned round into
// `turned`, 64-byte aligned: turned[8 j + k] = runAt(k)[j].
template <typename RunAt>
__attribute__((always_inline)) inline void turnEightsIn(RunAt runAt, float* turned) {
    __m512 z[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        z[p] = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(runAt(2 * p))),
                                  _mm256_loadu_ps(runAt(2 * p + 1)), 1);
    }
    turnEights(z);
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        _mm512_store_ps(turned + 16 * p, z[p]);
    }
}

// The other way: runAt(k)[j] = turned[8 j + k], for every j or, unless `whole`,
// where rowFlagsAt(k)[j] is -1 (it is 0 elsewhere).
template <typename RunAt, typename RowFlagsAt>
__attribute__((always_inline)) inline void turnEightsOut(const float* turned, RunAt runAt,
                                                         bool whole, RowFlagsAt rowFlagsAt) {
    __m512 z[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        z[p] = _mm512_load_ps(turned + 16 * p);
    }
    turnEights(z);
    const auto rows = [&](int k) -> unsigned {
        return whole ? 0xffu
                     : _mm256_movepi32_mask(
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowFlagsAt(k))));
    };
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        _mm512_mask_storeu_ps(runAt(2 * p), static_cast<__mmask16>(rows(2 * p)), z[p]);
        // The upper half of the register, stored from eight floats before.
        _mm512_mask_storeu_ps(runAt(2 * p + 1) - 8, static_cast<__mmask16>(rows(2 * p + 1) << 8),
                              z[p]);
    }
}
