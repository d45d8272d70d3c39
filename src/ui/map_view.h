#pragma once

#include <QImage>
#include <QWidget>

#include "platform/surface.h"

namespace orvalis {

// A map view, Picture1 or Picture2: a 320 x 320 widget that shows its persistent
// picture. The renderers draw into the picture whether the view is shown or not; the
// screen catches up at the next paint.
class MapView final : public QWidget {
    Q_OBJECT

public:
    MapView(const QString& name, Color background, QWidget* parent);

    Surface& surface() { return picture; }
    const Surface& surface() const { return picture; }

    // Call once the picture has been drawn into: the view shows the new picture at
    // its next paint.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Surface picture;
    // The picture as Qt paints it, converted once per change rather than per paint.
    QImage shown;
};

}  // namespace orvalis
