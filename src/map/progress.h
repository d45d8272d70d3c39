#pragma once

#include "platform/color.h"

namespace orvalis {

// Where a run shows its progress. The window draws each tick as a vertical line on
// its progress strip, rows 355 to 370; tests record them; headless runs drop them.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // One tick at column x (0 to 319) in the given colour.
    virtual void DrawTick(int x, Color color) = 0;
};

// Drops every tick.
class NoProgress final : public ProgressSink {
public:
    void DrawTick(int, Color) override {}
};

}  // namespace orvalis
