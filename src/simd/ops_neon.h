// The vector operations of the NEON build (AArch64's Advanced SIMD), which its
// kernels are written against: the same names and the same lanes as the SSE2
// build's (simd/ops_baseline.h), each giving the same bits as the SSE2 instruction
// it stands for. Included by simd/foreach_build.h inside orvalis::simd::neon; no
// include guard.
//
// Ints holds 16 bytes, or 4 32-bit words; Floats holds 4 floats. Where NEON's own
// instruction treats NaN or signed zeros otherwise than SSE2's (minimum and maximum,
// which give NaN for NaN), the operation is built from a comparison and a select
// that take them as SSE2 does. Conversions to whole numbers are exact within the
// ranges each operation states, as on every build; outside them a lane's value is
// one no kernel relies on.

// 128-bit vectors (see simd/foreach_build.h).
#define ORVALIS_WIDE_VECTORS 0

using Ints = uint8x16_t;
using Floats = float32x4_t;
constexpr int ByteLanes = 16;
constexpr int WordLanes = 4;

inline uint32x4_t asWords(Ints v) {
    return vreinterpretq_u32_u8(v);
}
inline Ints fromWords(uint32x4_t v) {
    return vreinterpretq_u8_u32(v);
}
inline Ints fromWords(int32x4_t v) {
    return vreinterpretq_u8_s32(v);
}

inline Ints loadInts(const void* p) {
    return vld1q_u8(static_cast<const std::uint8_t*>(p));
}
inline void storeInts(void* p, Ints v) {
    vst1q_u8(static_cast<std::uint8_t*>(p), v);
}
inline Ints zeroInts() {
    return vdupq_n_u8(0);
}
inline Ints splatWords(std::uint32_t w) {
    return fromWords(vdupq_n_u32(w));
}

inline Ints bitAnd(Ints a, Ints b) {
    return vandq_u8(a, b);
}
inline Ints bitOr(Ints a, Ints b) {
    return vorrq_u8(a, b);
}
inline Ints bitXor(Ints a, Ints b) {
    return veorq_u8(a, b);
}
// The bits of a that are clear in b.
inline Ints bitAndNot(Ints a, Ints b) {
    return vbicq_u8(a, b);
}

// Bytes added and taken away modulo 256.
inline Ints addBytes(Ints a, Ints b) {
    return vaddq_u8(a, b);
}
inline Ints subBytes(Ints a, Ints b) {
    return vsubq_u8(a, b);
}
// Bytes added and taken away as unsigned values held to 0 to 255.
inline Ints addBytesSaturated(Ints a, Ints b) {
    return vqaddq_u8(a, b);
}
inline Ints subBytesSaturated(Ints a, Ints b) {
    return vqsubq_u8(a, b);
}
// All-ones bytes where a equals b, or where a is greater than b as signed bytes;
// zero bytes elsewhere.
inline Ints equalBytes(Ints a, Ints b) {
    return vceqq_u8(a, b);
}
inline Ints greaterThanBytes(Ints a, Ints b) {
    return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b));
}

inline Ints subWords(Ints a, Ints b) {
    return fromWords(vsubq_u32(asWords(a), asWords(b)));
}
template <int Bits>
inline Ints shiftWordsLeft(Ints v) {
    if constexpr (Bits == 0) {
        return v;
    } else if constexpr (Bits >= 32) {
        return zeroInts();
    } else {
        return fromWords(vshlq_n_u32(asWords(v), Bits));
    }
}
template <int Bits>
inline Ints shiftWordsRight(Ints v) {
    if constexpr (Bits == 0) {
        return v;
    } else if constexpr (Bits >= 32) {
        return zeroInts();
    } else {
        return fromWords(vshrq_n_u32(asWords(v), Bits));
    }
}

inline Ints addWords(Ints a, Ints b) {
    return fromWords(vaddq_u32(asWords(a), asWords(b)));
}
inline Ints splatBytes(std::uint8_t b) {
    return vdupq_n_u8(b);
}

// Four vectors of signed words, each saturated to a byte from 0 to 255, in order:
// to signed 16 bits first, then to unsigned bytes, as SSE2's two packs do.
inline Ints packWordsToBytes(Ints a, Ints b, Ints c, Ints d) {
    const int16x8_t low = vcombine_s16(vqmovn_s32(vreinterpretq_s32_u8(a)),
                                       vqmovn_s32(vreinterpretq_s32_u8(b)));
    const int16x8_t high = vcombine_s16(vqmovn_s32(vreinterpretq_s32_u8(c)),
                                        vqmovn_s32(vreinterpretq_s32_u8(d)));
    return vcombine_u8(vqmovun_s16(low), vqmovun_s16(high));
}

// ifSet where the byte of flags is 1, otherwise where it is 0; flags holds only
// bytes 0 and 1 (bool values).
inline Ints selectWhereFlag(Ints flags, Ints ifSet, Ints otherwise) {
    return vbslq_u8(vsubq_u8(vdupq_n_u8(0), flags), ifSet, otherwise);
}

// Signed 32-bit words to floats, rounded to nearest (exact below 2^24).
inline Floats wordsToFloats(Ints v) {
    return vcvtq_f32_s32(vreinterpretq_s32_u8(v));
}
inline Floats loadFloats(const float* p) {
    return vld1q_f32(p);
}
inline Floats splatFloats(float f) {
    return vdupq_n_f32(f);
}
inline Floats mulFloats(Floats a, Floats b) {
    return vmulq_f32(a, b);
}
inline Floats addFloats(Floats a, Floats b) {
    return vaddq_f32(a, b);
}
inline Floats subFloats(Floats a, Floats b) {
    return vsubq_f32(a, b);
}
// The even lanes of v, in order, then the odd ones.
inline Floats evensThenOdds(Floats v) {
    return vcombine_f32(vget_low_f32(vuzp1q_f32(v, v)), vget_low_f32(vuzp2q_f32(v, v)));
}
// Loads and stores of whole vectors at addresses aligned to their size.
inline Floats loadAlignedFloats(const float* p) {
    return vld1q_f32(p);
}
inline void storeAlignedFloats(float* p, Floats v) {
    vst1q_f32(p, v);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline Floats negativeZeroIn(Floats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        constexpr auto lane = [](int i) { return (Lanes >> i & 1) != 0 ? ~0u : 0u; };
        const std::uint32_t where[4] = {lane(0), lane(1), lane(2), lane(3)};
        return vbslq_f32(vld1q_u32(where), vdupq_n_f32(-0.0f), v);
    }
}

// SSE2's minimum and maximum: a where a < b (a > b), else b, so b where either is NaN
// and b of two zeros.
inline Floats minFloats(Floats a, Floats b) {
    return vbslq_f32(vcltq_f32(a, b), a, b);
}
inline Floats maxFloats(Floats a, Floats b) {
    return vbslq_f32(vcgtq_f32(a, b), a, b);
}

// max(v, lo) then min(that, hi), as SSE2 takes them: a NaN in v gives lo.
inline Floats clampFloats(Floats v, Floats lo, Floats hi) {
    return minFloats(maxFloats(v, lo), hi);
}

// Each float rounded towards zero to a signed word; exact for floats of magnitude
// below 2^31.
inline Ints truncToWords(Floats v) {
    return fromWords(vcvtq_s32_f32(v));
}

// The ceiling of each float as a signed word; exact for floats of magnitude below 2^31.
inline Ints ceilToWords(Floats v) {
    return fromWords(vcvtpq_s32_f32(v));
}

// The lanes where a comparison of floats holds, as a vector of all-ones lanes. "Less
// than" and "greater than" fail on NaN, as C++'s operators do; "not less than" holds
// on NaN.
using Lanes = uint32x4_t;
inline Lanes lessThan(Floats a, Floats b) {
    return vcltq_f32(a, b);
}
inline Lanes notLessThan(Floats a, Floats b) {
    return vmvnq_u32(vcltq_f32(a, b));
}
inline Lanes greaterThan(Floats a, Floats b) {
    return vcgtq_f32(a, b);
}
inline Lanes bothLanes(Lanes a, Lanes b) {
    return vandq_u32(a, b);
}
inline Lanes eitherLanes(Lanes a, Lanes b) {
    return vorrq_u32(a, b);
}
// The lanes of `lanes` where a is not less than b.
inline Lanes keepNotLessThan(Lanes lanes, Floats a, Floats b) {
    return vbicq_u32(lanes, vcltq_f32(a, b));
}
// Bit i set where lane i holds.
inline unsigned laneBits(Lanes m) {
    const std::uint32_t bit[4] = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(m, vld1q_u32(bit)));
}
// Four comparisons' lanes, in order, as bytes: 0xff where a lane holds, else 0.
inline Ints lanesToBytes(Lanes a, Lanes b, Lanes c, Lanes d) {
    const uint16x8_t low = vcombine_u16(vmovn_u32(a), vmovn_u32(b));
    const uint16x8_t high = vcombine_u16(vmovn_u32(c), vmovn_u32(d));
    return vcombine_u8(vmovn_u16(low), vmovn_u16(high));
}

// Sixteen bools from bit i of `bits` to flags[i]: each byte tests its bit.
inline void storeFlags16(bool* flags, unsigned bits) {
    const std::uint8_t bit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const Ints spread = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(bits & 0xffu)),
                                    vdup_n_u8(static_cast<std::uint8_t>(bits >> 8 & 0xffu)));
    const Ints set = vtstq_u8(spread, vld1q_u8(bit));
    storeInts(flags, vandq_u8(set, vdupq_n_u8(1)));
}

inline void storeFloats(float* p, Floats v) {
    vst1q_f32(p, v);
}

// The interleaves of 8-, 16-, 32- or 64-bit elements: the low (or high) halves of a
// and b, element by element.
template <int Bits>
inline Ints interleaveLow(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return vzip1q_u8(a, b);
    } else if constexpr (Bits == 16) {
        return vreinterpretq_u8_u16(vzip1q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    } else if constexpr (Bits == 32) {
        return fromWords(vzip1q_u32(asWords(a), asWords(b)));
    } else {
        static_assert(Bits == 64);
        return vreinterpretq_u8_u64(vzip1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
}
template <int Bits>
inline Ints interleaveHigh(Ints a, Ints b) {
    if constexpr (Bits == 8) {
        return vzip2q_u8(a, b);
    } else if constexpr (Bits == 16) {
        return vreinterpretq_u8_u16(vzip2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    } else if constexpr (Bits == 32) {
        return fromWords(vzip2q_u32(asWords(a), asWords(b)));
    } else {
        static_assert(Bits == 64);
        return vreinterpretq_u8_u64(vzip2q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
}

// Doubles holds 2 doubles. HalfFloats holds the floats of one Doubles and HalfInts
// its 32-bit words, in 64-bit registers.
using Doubles = float64x2_t;
using HalfFloats = float32x2_t;
using HalfInts = int32x2_t;
constexpr int DoubleLanes = 2;

// The lower or upper half of the lanes of v.
inline HalfFloats lowHalf(Floats v) {
    return vget_low_f32(v);
}
inline HalfFloats highHalf(Floats v) {
    return vget_high_f32(v);
}
inline HalfFloats loadHalfFloats(const float* p) {
    return vld1_f32(p);
}
inline void storeHalfFloats(float* p, HalfFloats v) {
    vst1_f32(p, v);
}
inline HalfFloats addHalfFloats(HalfFloats a, HalfFloats b) {
    return vadd_f32(a, b);
}
// The lanes of v whose bits are set in Lanes turned to -0.0.
template <int Lanes>
inline HalfFloats negativeZeroInHalf(HalfFloats v) {
    if constexpr (Lanes == 0) {
        return v;
    } else {
        constexpr auto lane = [](int i) { return (Lanes >> i & 1) != 0 ? ~0u : 0u; };
        const std::uint32_t where[2] = {lane(0), lane(1)};
        return vbsl_f32(vld1_u32(where), vdup_n_f32(-0.0f), v);
    }
}
// DoubleLanes bytes from p, each as a double.
inline Doubles bytesToDoubles(const std::uint8_t* p) {
    const double values[2] = {static_cast<double>(p[0]), static_cast<double>(p[1])};
    return vld1q_f64(values);
}
inline void storeHalfInts(void* p, HalfInts v) {
    vst1_s32(static_cast<std::int32_t*>(p), v);
}

// Floats widened to doubles, exactly, and doubles rounded to nearest floats.
inline Doubles toDoubles(HalfFloats v) {
    return vcvt_f64_f32(v);
}
inline HalfFloats toFloats(Doubles v) {
    return vcvt_f32_f64(v);
}
inline Doubles splatDoubles(double d) {
    return vdupq_n_f64(d);
}
inline Doubles mulDoubles(Doubles a, Doubles b) {
    return vmulq_f64(a, b);
}
inline Doubles zeroDoubles() {
    return vdupq_n_f64(0.0);
}
inline Doubles addDoubles(Doubles a, Doubles b) {
    return vaddq_f64(a, b);
}
// The smaller or larger of a and b, as SSE2 takes them: b where either is NaN.
inline Doubles minDoubles(Doubles a, Doubles b) {
    return vbslq_f64(vcltq_f64(a, b), a, b);
}
inline Doubles maxDoubles(Doubles a, Doubles b) {
    return vbslq_f64(vcgtq_f64(a, b), a, b);
}
// a * b + c, a * b - c and c - a * b, fused: the kernels take them only where the
// product is exact, and there one rounding gives the same bits as two (see
// simd/dispatch.h).
inline Doubles mulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return vfmaq_f64(c, a, b);
}
inline Doubles mulSubDoubles(Doubles a, Doubles b, Doubles c) {
    return vfmaq_f64(vnegq_f64(c), a, b);
}
inline Doubles negMulAddDoubles(Doubles a, Doubles b, Doubles c) {
    return vfmsq_f64(c, a, b);
}
// max(v, lo) then min(that, hi), as SSE2 takes them: a NaN in v gives lo.
inline Doubles clampDoubles(Doubles v, Doubles lo, Doubles hi) {
    return minDoubles(maxDoubles(v, lo), hi);
}
// Each double rounded towards zero to a signed word; exact within a word's range.
inline HalfInts truncToWords(Doubles v) {
    return vmovn_s64(vcvtq_s64_f64(v));
}
// The floor of each double, exact for doubles of magnitude below 2^31 (and beyond:
// the lanes no kernel trusts there are simply floored here, as on AVX2).
inline Doubles floorDoubles(Doubles v) {
    return vrndmq_f64(v);
}

// The lanes where a comparison of doubles holds, as for floats.
using DoubleMask = uint64x2_t;
inline DoubleMask noDoubleLanes() {
    return vdupq_n_u64(0);
}
inline DoubleMask notLessThanDoubles(Doubles a, Doubles b) {
    return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcltq_f64(a, b))));
}
inline DoubleMask eitherDoubleLanes(DoubleMask a, DoubleMask b) {
    return vorrq_u64(a, b);
}
inline bool anyDoubleLane(DoubleMask m) {
    return vmaxvq_u32(vreinterpretq_u32_u64(m)) != 0;
}

// v with its lane `lane` taken from `from`.
inline Doubles withLaneFrom(Doubles v, int lane, Doubles from) {
    return lane == 0 ? vcopyq_laneq_f64(v, 0, from, 0) : vcopyq_laneq_f64(v, 1, from, 1);
}

// v moved up one lane, with the last lane of `before` in lane 0; v moved down one
// lane, with the first lane of `after` in the last. One extract each.
inline Doubles laneUp(Doubles v, Doubles before) {
    return vextq_f64(before, v, 1);
}
inline Doubles laneDown(Doubles v, Doubles after) {
    return vextq_f64(v, after, 1);
}

// Four rows of four floats turned round in registers: r[i] lane j becomes r[j] lane i.
inline void turnFours(Floats (&r)[4]) {
    const Floats t0 = vtrn1q_f32(r[0], r[1]);
    const Floats t1 = vtrn2q_f32(r[0], r[1]);
    const Floats t2 = vtrn1q_f32(r[2], r[3]);
    const Floats t3 = vtrn2q_f32(r[2], r[3]);
    const auto pairs = [](Floats v) { return vreinterpretq_f64_f32(v); };
    r[0] = vreinterpretq_f32_f64(vtrn1q_f64(pairs(t0), pairs(t2)));
    r[1] = vreinterpretq_f32_f64(vtrn1q_f64(pairs(t1), pairs(t3)));
    r[2] = vreinterpretq_f32_f64(vtrn2q_f64(pairs(t0), pairs(t2)));
    r[3] = vreinterpretq_f32_f64(vtrn2q_f64(pairs(t1), pairs(t3)));
}

// Eight runs of eight floats, from runAt(k) for k = 0 to 7, turned round into
// `turned`, 16-byte aligned: turned[8 j + k] = runAt(k)[j]. Four squares of 4 x 4.
template <typename RunAt>
__attribute__((always_inline)) inline void turnEightsIn(RunAt runAt, float* turned) {
#pragma GCC unroll 2
    for (int k0 = 0; k0 < 8; k0 += 4) {
#pragma GCC unroll 2
        for (int j0 = 0; j0 < 8; j0 += 4) {
            Floats r[4] = {vld1q_f32(runAt(k0) + j0), vld1q_f32(runAt(k0 + 1) + j0),
                           vld1q_f32(runAt(k0 + 2) + j0), vld1q_f32(runAt(k0 + 3) + j0)};
            turnFours(r);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                vst1q_f32(turned + 8 * (j0 + i) + k0, r[i]);
            }
        }
    }
}

// The other way: runAt(k)[j] = turned[8 j + k], for every j or, unless `whole`,
// where rowFlagsAt(k)[j] is -1 (it is 0 elsewhere): a partial run is written float
// by float, touching nothing where the flag is 0.
template <typename RunAt, typename RowFlagsAt>
__attribute__((always_inline)) inline void turnEightsOut(const float* turned, RunAt runAt,
                                                         bool whole, RowFlagsAt rowFlagsAt) {
#pragma GCC unroll 2
    for (int j0 = 0; j0 < 8; j0 += 4) {
#pragma GCC unroll 2
        for (int k0 = 0; k0 < 8; k0 += 4) {
            Floats r[4] = {vld1q_f32(turned + 8 * j0 + k0), vld1q_f32(turned + 8 * (j0 + 1) + k0),
                           vld1q_f32(turned + 8 * (j0 + 2) + k0),
                           vld1q_f32(turned + 8 * (j0 + 3) + k0)};
            turnFours(r);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                float* const run = runAt(k0 + i) + j0;
                if (whole) {
                    vst1q_f32(run, r[i]);
                } else {
                    float values[4];
                    vst1q_f32(values, r[i]);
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
