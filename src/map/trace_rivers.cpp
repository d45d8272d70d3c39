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

constexpr float NeverTaken = std::numeric_limits<float>::infinity();

// A step's probe offsets: dx then dy of each probe in turn, from its draws in the
// same order, with room past the twenty up to whole vectors of the widest build
// (sixteen words).
constexpr int StepDraws = 2 * ProbesPerStep;
constexpr int WidestLanes = 16;
using StepOffsets = std::array<int, (StepDraws + WidestLanes - 1) / WidestLanes * WidestLanes>;

// The walks, with `draw` giving one draw and `drawStep` a step's twenty as probe
// offsets. With OffsetsInWindow, the offsets are known to lie from -16 to 15, as a
// real source's do, so where the river's whole window of probes lies on the grid
// no probe needs testing for it.
template <bool OffsetsInWindow, typename Draw, typename DrawStep>
__attribute__((always_inline)) inline void traceWalks(IslandMap& map, Draw draw, DrawStep drawStep,
                                                      ProgressSink& progress) {
    const Grid<float>& height = map.HeightMap;
    const float* const heights = height.cells().data();
    // The direction of the last probe taken. It carries over from step to step and
    // from one attempt to the next, and starts at (0, 0) in every run.
    int mx = 0;
    int my = 0;

    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        progress.DrawTick(attempt, colors::RiverTick);
        int x = sourceCoordinate(draw());
        int y = sourceCoordinate(draw());
        if (!(height(x, y) > SourceMinHeight)) {
            continue;
        }

        for (int step = 0; step <= LastStep; ++step) {
            if (!Grid<float>::contains(x, y) || !(height(x, y) > 0)) {
                break;  // the river has reached the sea
            }

            // A probe that may not be taken (off the grid, or on the river's own
            // cell) reads the river's own cell instead and counts as infinitely
            // high, which the strict test below never takes.
            StepOffsets offsets;
            drawStep(offsets);
            std::array<float, ProbesPerStep> probed;
            if (OffsetsInWindow && Grid<float>::contains(x + LowestOffset, y + LowestOffset) &&
                Grid<float>::contains(x + HighestOffset, y + HighestOffset)) {
                // Each probe's cell is here + dx * MapSize + dy, and only the river's
                // own cell is that at 0, as |dy| < MapSize / 2.
                const float* const here = heights + Grid<float>::index(x, y);
#pragma GCC unroll 10
                for (int probe = 0; probe < ProbesPerStep; ++probe) {
                    const int fromHere = offsets[2 * probe] * MapSize + offsets[2 * probe + 1];
                    probed[probe] = fromHere != 0 ? here[fromHere] : NeverTaken;
                }
            } else {
#pragma GCC unroll 10
                for (int probe = 0; probe < ProbesPerStep; ++probe) {
                    const int dx = offsets[2 * probe];
                    const int dy = offsets[2 * probe + 1];
                    const bool takeable =
                        Grid<float>::contains(x + dx, y + dy) && (dx != 0 || dy != 0);
                    const float h = heights[takeable ? Grid<float>::index(x + dx, y + dy)
                                                     : Grid<float>::index(x, y)];
                    probed[probe] = takeable ? h : NeverTaken;
                }
            }
            // Strict: the first of equally low probes wins. Unrolled, the scan takes
            // the first probes by selects and the last few by branches, which nearly
            // always go one way: a late probe is seldom the lowest so far.
            float best = 100;
            int taken = -1;
#pragma GCC unroll 10
            for (int probe = 0; probe < ProbesPerStep; ++probe) {
                const bool lower = best > probed[probe];
                best = lower ? probed[probe] : best;
                taken = lower ? probe : taken;
            }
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
// once, the lowest is picked with no branch that goes either way at random, and
// the move comes from a table instead of a square root and two divisions.
// The draws save the virtual call: when the source is exactly a RandomSource, the walk calls its
// functions by name (trace_rivers_kernels.h), which inline: a source's two draws are an index step
// each, and a step's twenty are read where the source holds them and turned into offsets in
// vectors. Those are the very draws the virtual calls would give, in the same order; any other
// source (a test's stand-in) still gets every draw through its own next().
void TraceRivers(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    if (typeid(random) == typeid(RandomSource)) {
        ExactWalks.chosen()(map, random, progress);
    } else {
        traceWalks<false>(
            map, [&random] { return random.next(); },
            [&random](StepOffsets& offsets) {
                for (int i = 0; i < StepDraws; ++i) {
                    offsets[i] = probeOffset(random.next());
                }
            },
            progress);
    }
}

}  // namespace orvalis
