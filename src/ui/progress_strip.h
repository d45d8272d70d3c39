#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include "map/progress.h"

namespace orvalis {

// The band of the window from row 355 to row 370, across its full width, where a
// make-map run draws its ticks.
//
// A run never returns to the event loop, so the strip cannot wait for a paint event:
// each tick goes into a small image, and the image is pushed to the screen with a
// synchronous repaint. Repainting on every tick would cost more than the run itself,
// so the strip repaints at most once a screen frame, and flush() shows the last ticks
// when the run ends.
class ProgressStrip final : public QWidget, public ProgressSink {
    Q_OBJECT

public:
    static constexpr int Top = 355;
    static constexpr int Bottom = 370;
    static constexpr int Width = 320;

    ProgressStrip(Color background, QWidget* parent);

    // A vertical line at column x from row 355 to row 370.
    void DrawTick(int x, Color color) override;
    // Puts every tick drawn so far on the screen.
    void flush();

    // What the strip holds now; row 0 is window row 355.
    const QImage& ticks() const { return image; }

    // Is told of every tick once the strip has drawn it.
    void setObserver(ProgressSink* observer) { tickObserver = observer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
    QElapsedTimer sinceFlush;
    ProgressSink* tickObserver = nullptr;
};

}  // namespace orvalis
