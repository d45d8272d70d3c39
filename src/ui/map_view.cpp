#include "ui/map_view.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "output/image_file.h"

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
    shown = rgbImage(picture);
    update();
}

void MapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), shown, event->rect());
}

}  // namespace orvalis
