// TraceRivers: 64 attempts to start a river at a random inner cell. A source above
// 1 walks, step by step, towards the lowest of ten random probes around it, marking
// each land cell it passes in RiverMap, until it reaches the sea or has made 321
// steps. The direction of the last probe taken decides the next move.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <typeinfo>

#include "map/phases.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

constexpr int Attempts = 64;
constexpr int LastStep = 320;  // a walk makes at most 321 steps
constexpr int ProbesPerStep = 10;
constexpr float SourceMinHeight = 1;
// Just above cos 67.5 degrees: an axis moves when the direction lies within about
// 67.5 degrees of it, which splits the moves into eight sectors of 45 degrees.
constexpr double MoveThreshold = 0.383;

// x or y of a source, 32 to 287.
int sourceCoordinate(float r) {
    return static_cast<int>(std::floor(r * (MapSize * 0.8) + MapSize * 0.1));
}

// dx or dy of a probe, -16 to 15, evaluated in exactly this order.
int probeOffset(float r) {
    return static_cast<int>(std::floor((r * 0.1 - 0.05) * MapSize));
}

// One axis of a move: +1, -1 or 0 by the sign and size of m / length.
int moveAlong(int m, double length) {
    if (m / length > MoveThreshold) {
        return 1;
    }
    if (m / length < -MoveThreshold) {
        return -1;
    }
    return 0;
}

// The move for every direction a probe can give, dx and dy from -16 to 15, worked
// out once by moveAlong itself: the same double square root and quotients, so
// looking a move up gives exactly the move that computing it would.
struct Move {
    std::int8_t x;
    std::int8_t y;
};
constexpr int LowestOffset = -16;
constexpr int Offsets = 32;
constexpr int HighestOffset = LowestOffset + Offsets - 1;

const std::array<Move, Offsets* Offsets> Moves = [] {
    std::array<Move, Offsets * Offsets> moves{};
    for (int mx = LowestOffset; mx < LowestOffset + Offsets; ++mx) {
        for (int my = LowestOffset; my < LowestOffset + Offsets; ++my) {
            if (mx == 0 && my == 0) {
                continue;
            }
            const double length = std::sqrt(static_cast<double>(mx * mx + my * my));
            moves[(mx - LowestOffset) * Offsets + (my - LowestOffset)] = {
                static_cast<std::int8_t>(moveAlong(mx, length)),
                static_cast<std::int8_t>(moveAlong(my, length))};
        }
    }
    return moves;
}();

__attribute__((always_inline)) inline Move moveFor(int mx, int my) {
    const unsigned column = static_cast<unsigned>(mx - LowestOffset);
    const unsigned row = static_cast<unsigned>(my - LowestOffset);
    if (column < Offsets && row < Offsets) {
        return Moves[column * Offsets + row];
    }
    // Only a stand-in source with draws outside [0, 1) gets here.
    const double length = std::sqrt(static_cast<double>(mx * mx + my * my));
    return {static_cast<std::int8_t>(moveAlong(mx, length)),
            static_cast<std::int8_t>(moveAlong(my, length))};
}

// A step's probe offsets: dx then dy of each probe in turn, from its draws in the
// same order.
constexpr int StepDraws = 2 * ProbesPerStep;
using StepOffsets = std::array<int, StepDraws>;

// The probe that a step takes by the rule, in order and with every test: the first
// of the lowest probes below 100 that lie on the grid and off the river's own cell;
// -1 where no probe may be taken.
__attribute__((always_inline)) inline int lowestProbe(const Grid<float>& height, int x, int y,
                                                      const StepOffsets& offsets) {
    float best = 100;
    int taken = -1;
    for (int probe = 0; probe < ProbesPerStep; ++probe) {
        const int dx = offsets[2 * probe];
        const int dy = offsets[2 * probe + 1];
        if (Grid<float>::contains(x + dx, y + dy) && (dx != 0 || dy != 0) &&
            best > height(x + dx, y + dy)) {
            best = height(x + dx, y + dy);
            taken = probe;
        }
    }
    return taken;
}

// The walk of a real source names a probe by its cell's index from the window's
// corner, the cell at offset (-16, -16): (dx + 16) * MapSize + dy + 16. That one
// number both reads the probe and, through MovesInWindow, gives its move.
constexpr unsigned windowIndexOf(int dx, int dy) {
    return static_cast<unsigned>((dx - LowestOffset) * MapSize + (dy - LowestOffset));
}
constexpr unsigned OwnCellInWindow = windowIndexOf(0, 0);
constexpr std::ptrdiff_t WindowCorner = OwnCellInWindow;

// A step's offsets + 16 in the order of its draws, with room up to whole vectors of
// the widest build (sixteen words).
constexpr int WidestLanes = 16;
using StepLanes = std::array<unsigned, (StepDraws + WidestLanes - 1) / WidestLanes * WidestLanes>;

// A move in one word: the change of the cell's index (dx * MapSize + dy) in the low
// 16 bits, then dx and dy in a byte each. The word 0 leaves the river where it is, as
// the direction (0, 0) does.
using PackedMove = std::uint32_t;

constexpr PackedMove packMove(Move move) {
    return std::uint32_t{static_cast<std::uint16_t>(move.x * MapSize + move.y)} |
           std::uint32_t{static_cast<std::uint8_t>(move.x)} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(move.y)} << 24;
}
constexpr int indexStep(PackedMove move) {
    return static_cast<std::int16_t>(move);
}
constexpr int moveX(PackedMove move) {
    return static_cast<std::int8_t>(move >> 16);
}
constexpr int moveY(PackedMove move) {
    return static_cast<std::int8_t>(move >> 24);
}

// Moves by window index, packed; indices of no probe hold 0. 40 KB, of which a walk
// touches the 1,024 words of real probes, 4 KB.
const std::array<PackedMove, Offsets* MapSize> MovesInWindow = [] {
    std::array<PackedMove, Offsets * MapSize> moves{};
    for (int dx = LowestOffset; dx <= HighestOffset; ++dx) {
        for (int dy = LowestOffset; dy <= HighestOffset; ++dy) {
            moves[windowIndexOf(dx, dy)] =
                packMove(Moves[(dx - LowestOffset) * Offsets + (dy - LowestOffset)]);
        }
    }
    return moves;
}();

// A probe's height as the tree compares it. V8 on x86-64 compiles WebAssembly's
// select of two floats as a branch, which in the tree goes either way at random, and
// a select of two words as a cmov; so there the tree compares each height's place in
// the order of floats as an int: -m for a negative float of magnitude m, m otherwise,
// so that -0 and 0 are one and equal. That order holds for heights from -inf to 100,
// and every probe there goes in as min(h, 100), which takes a NaN to 100 too.
#if defined(__wasm__)
using ProbeHeight = std::int32_t;
constexpr ProbeHeight probeHeight(float h) {
    const auto bits = __builtin_bit_cast(std::int32_t, h);
    const std::int32_t negative = bits >> 31;
    return ((bits & 0x7fffffff) ^ negative) - negative;
}
constexpr bool EveryProbeAtMost100 = true;
#else
using ProbeHeight = float;
constexpr ProbeHeight probeHeight(float h) {
    return h;
}
constexpr bool EveryProbeAtMost100 = false;
#endif

// A probe's height, with its window index.
struct Probe {
    ProbeHeight height;
    unsigned inWindow;
};

// The lower of two probes, the first where they are equally low: `later` only where
// it is strictly lower. Two selects on one comparison: a minimum and a conditional
// move.
__attribute__((always_inline)) inline Probe lowerOf(Probe first, Probe later) {
    const bool takeLater = later.height < first.height;
    return {takeLater ? later.height : first.height, takeLater ? later.inWindow : first.inWindow};
}

// The probe that the rule's scan takes in a step whose probes all lie on the grid,
// given as its window index, or `before` where no probe is below 100; t holds
// trunc(32 r) = offset + 16 for each of the step's draws. lowerOf keeps the first of
// equals, so a tree of them over the probes in the scan's order picks the scan's
// probe, with `before` as a probe of height 100 ahead of the ten; the tree is four
// deep where the scan is a chain of ten. Two things the tree leaves to the caller:
// - A probe on the river's own cell, which the scan skips, takes part. Where it does
//   not win, it changes nothing (a tree without it has the same first lowest probe),
//   so only a result of OwnCellInWindow needs the scan.
// - A NaN, which the scan never takes, wins wherever it is the first of two, and so
//   wins every pair that it leads. The probes that lead a pair (1, 3, 5 and 7; the
//   others only ever come second) go in as min(h, 100), which makes a NaN 100 and
//   changes nothing else, as 100 loses to `before`.
__attribute__((always_inline)) inline unsigned lowestProbeInWindow(const float* window,
                                                                   const StepLanes& t,
                                                                   unsigned before) {
    constexpr ProbeHeight Above = probeHeight(100);
    std::array<Probe, ProbesPerStep> probes;
#pragma GCC unroll 10
    for (int probe = 0; probe < ProbesPerStep; ++probe) {
        const unsigned inWindow = t[2 * probe] * MapSize + t[2 * probe + 1];
        const float h = window[inWindow];
        const bool atMost100 = EveryProbeAtMost100 || (probe % 2 == 1 && probe < 9);
        probes[probe] = {atMost100 ? (h < 100 ? probeHeight(h) : Above) : probeHeight(h),
                         inWindow};
    }
    static_assert(ProbesPerStep == 10);
    const Probe a = lowerOf(lowerOf({Above, before}, probes[0]), lowerOf(probes[1], probes[2]));
    const Probe b = lowerOf(lowerOf(probes[3], probes[4]), lowerOf(probes[5], probes[6]));
    const Probe c = lowerOf(lowerOf(probes[7], probes[8]), probes[9]);
    return lowerOf(lowerOf(a, b), c).inWindow;
}

// Whether every probe of a river at (x, y) lies on the grid.
constexpr bool windowOnGrid(int x, int y) {
    return Grid<float>::contains(x + LowestOffset, y + LowestOffset) &&
           Grid<float>::contains(x + HighestOffset, y + HighestOffset);
}

// The walks of a stand-in source, each draw through its own next(), by the rule.
void traceStandInWalks(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    const Grid<float>& height = map.HeightMap;
    // The direction of the last probe taken. It carries over from step to step and
    // from one attempt to the next, and starts at (0, 0) in every run.
    int mx = 0;
    int my = 0;

    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        progress.DrawTick(attempt, colors::RiverTick);
        int x = sourceCoordinate(random.next());
        int y = sourceCoordinate(random.next());
        if (!(height(x, y) > SourceMinHeight)) {
            continue;
        }
        for (int step = 0; step <= LastStep; ++step) {
            if (!Grid<float>::contains(x, y) || !(height(x, y) > 0)) {
                break;  // the river has reached the sea
            }
            StepOffsets offsets;
            for (int i = 0; i < StepDraws; ++i) {
                offsets[i] = probeOffset(random.next());
            }
            const int taken = lowestProbe(height, x, y, offsets);
            if (taken >= 0) {
                mx = offsets[2 * taken];
                my = offsets[2 * taken + 1];
            }
            map.RiverMap(x, y) = true;
            if (mx == 0 && my == 0) {
                continue;
            }
            const Move move = moveFor(mx, my);
            x += move.x;
            y += move.y;
        }
    }
}

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/trace_rivers_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(ExactWalks, traceExactWalks);

}  // namespace

// Two choices the rules leave open, decided so that the draw sequence never
// changes: a probe whose cell lies outside the grid still makes its two draws but
// reads nothing and is never taken; a move whose direction is still (0, 0), which
// happens only before the first probe of a run is taken, leaves the river where it
// is. A river cell off the grid (impossible on the relief ShapeIsland and
// ScatterBumps leave) ends the walk like the sea.
//
// A walk is one long chain, each step waiting on the move of the one before, so the
// step keeps its chain short and its instructions few: the ten probes are read at
// once, the lowest is picked by a tree with no branch (lowestProbeInWindow), and the
// move comes from a table instead of a square root and two divisions.
// The draws save the virtual call: when the source is exactly a RandomSource, the walk calls its
// functions by name (trace_rivers_kernels.h), which inline: a source's two draws are an index step
// each, and a step's twenty are read where the source holds them and turned into offsets in
// vectors. Those are the very draws the virtual calls would give, in the same order; any other
// source (a test's stand-in) still gets every draw through its own next(), and its walks take
// the rule's scan at every step.
void TraceRivers(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    if (typeid(random) == typeid(RandomSource)) {
        ExactWalks.chosen()(map, random, progress);
    } else {
        traceStandInWalks(map, random, progress);
    }
}

}  // namespace orvalis
