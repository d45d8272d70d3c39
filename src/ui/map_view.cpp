#include "ui/map_view.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace orvalis {

MapView::MapView(const QString& name, Color background, QWidget* parent)
    : QWidget(parent),
      picture(background),
      shown(Surface::Width, Surface::Height, QImage::Format_RGB32) {
    setObjectName(name);
    setGeometry(0, 0, Surface::Width, Surface::Height);
    // Every pixel comes from the picture, so Qt need not fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A view takes part in the tab order but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // A new picture is all background.
    shown.fill(QColor(background.red(), background.green(), background.blue()));
}

void MapView::pictureChanged() {
    shown = toImage(picture);
    update();
}

void MapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), shown, event->rect());
}

QImage toImage(const Surface& surface) {
    QImage image(Surface::Width, Surface::Height, QImage::Format_RGB32);
    const auto pixels = surface.pixels();
    for (int y = 0; y < Surface::Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Surface::Width; ++x) {
            // Surface colours are 0x00BBGGRR; QRgb wants 0xAARRGGBB.
            const Color color{
                pixels[static_cast<std::size_t>(y) * Surface::Width + static_cast<std::size_t>(x)]};
            line[x] = qRgb(color.red(), color.green(), color.blue());
        }
    }
    return image;
}

}  // namespace orvalis
