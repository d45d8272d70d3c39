#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/surface.h"
#include "support/recording_progress.h"

namespace orvalis::testing {

// Checks, as each tick arrives, that the column it announces (the tick's column plus
// `shift`) and every column to the right of that are still untouched: each of their
// pixels holds one of the `untouched` colours. So a tick comes before any pixel of its
// column; a renderer may tick several columns before it paints them. Ticks whose
// check failed are listed in `misplaced`.
class ColumnWatcher : public RecordingProgress {
public:
    ColumnWatcher(const Surface& watched, int announcedShift, std::vector<Color> untouchedColors)
        : picture(watched), shift(announcedShift), untouched(std::move(untouchedColors)) {}

    void DrawTick(int tick, Color color) override {
        RecordingProgress::DrawTick(tick, color);
        for (int x = tick + shift; x < Surface::Width; ++x) {
            for (int y = 0; y < Surface::Height; ++y) {
                if (std::find(untouched.begin(), untouched.end(), picture.pixel(x, y)) ==
                    untouched.end()) {
                    misplaced.push_back(tick);
                    return;
                }
            }
        }
    }

    std::vector<int> misplaced;

private:
    const Surface& picture;
    int shift;
    std::vector<Color> untouched;
};

}  // namespace orvalis::testing
