#include "ui/progress_strip.h"

#include <QPaintEvent>
#include <QPainter>

namespace orvalis {

namespace {
// About one frame of a 60 Hz screen.
constexpr qint64 FlushIntervalMs = 16;
}  // namespace

ProgressStrip::ProgressStrip(Color background, QWidget* parent)
    : QWidget(parent), image(Width, Bottom - Top + 1, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("ProgressStrip"));
    setGeometry(0, Top, image.width(), image.height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    image.fill(qRgb(background.red(), background.green(), background.blue()));
}

void ProgressStrip::DrawTick(int x, Color color) {
    if (x >= 0 && x < image.width()) {
        const QRgb rgb = qRgb(color.red(), color.green(), color.blue());
        for (int y = 0; y < image.height(); ++y) {
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = rgb;
        }
    }
    // The first tick of a run shows at once; the timer is invalid until then.
    if (!sinceFlush.isValid() || sinceFlush.elapsed() >= FlushIntervalMs) {
        repaint();
        sinceFlush.start();
    }
    if (tickObserver != nullptr) {
        tickObserver->DrawTick(x, color);
    }
}

void ProgressStrip::flush() {
    repaint();
    sinceFlush.invalidate();
}

void ProgressStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), image, event->rect());
}

}  // namespace orvalis
