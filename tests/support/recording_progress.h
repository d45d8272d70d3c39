#pragma once

#include <vector>

#include "map/progress.h"

namespace orvalis::testing {

struct Tick {
    int x;
    Color color;
    friend bool operator==(const Tick&, const Tick&) = default;
};

// Records every tick in order.
class RecordingProgress : public ProgressSink {
public:
    void DrawTick(int x, Color color) override { ticks.push_back({x, color}); }

    std::vector<Tick> ticks;
};

// The ticks a phase should draw: one per column from first to last, in one colour.
inline std::vector<Tick> tickRun(int first, int last, Color color) {
    std::vector<Tick> run;
    for (int x = first; x <= last; ++x) {
        run.push_back({x, color});
    }
    return run;
}

}  // namespace orvalis::testing
