#include "ui/enlarged_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>

#include <algorithm>

#include "output/enlarged_picture.h"
#include "output/image_file.h"
#include "platform/surface.h"
#include "ui/user_settings.h"

namespace orvalis {

namespace {

// The size the window opens at the first time: the map at twice its size.
constexpr int FirstScale = 2;

const QString SizeKey = QStringLiteral("enlargedView/size");

}  // namespace

// The enlarged picture at its full size; the scroll area around it centres it, or
// scrolls it where a chosen scale makes it larger than the window.
class EnlargedView::Canvas final : public QWidget {
public:
    explicit Canvas(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("enlargedPicture"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Each map pixel becomes a scale x scale block of device pixels; Qt's fast scaling
    // repeats pixels, and at a whole-number scale it repeats each one exactly.
    void show(const QImage& picture, int scale, qreal pixelRatio) {
        blocks =
            picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        blocks.setDevicePixelRatio(pixelRatio);
        setFixedSize(blocks.deviceIndependentSize().toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), blocks);
    }

private:
    QImage blocks;
};

EnlargedView::EnlargedView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("enlargedView"));
    area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignCenter);
    area->setWidgetResizable(false);
    canvas = new Canvas(area);
    area->setWidget(canvas);

    const auto addShortcut = [this](const QKeySequence& keys, void (EnlargedView::*zoom)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, zoom);
    };
    // Ctrl++ as the desktop names it, and Ctrl+= for the same key without Shift.
    addShortcut(QKeySequence::ZoomIn, &EnlargedView::zoomIn);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &EnlargedView::zoomIn);
    addShortcut(QKeySequence::ZoomOut, &EnlargedView::zoomOut);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &EnlargedView::zoomToFit);

    QSize size = userSettings().value(SizeKey).toSize();
    if (!size.isValid() || size.isEmpty()) {
        size = QSize(Surface::Width, Surface::Height) * FirstScale;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    resize(size);
    retranslate();
}

EnlargedView::~EnlargedView() = default;

void EnlargedView::showPicture(const Surface& shown) {
    picture = rgbImage(shown);
    updateScale();
}

void EnlargedView::zoomIn() {
    chosenScale = std::min(shownScale + 1, MaxPictureScale);
    updateScale();
}

void EnlargedView::zoomOut() {
    chosenScale = std::max(shownScale - 1, MinPictureScale);
    updateScale();
}

void EnlargedView::zoomToFit() {
    chosenScale = 0;
    updateScale();
}

// The largest whole number of device pixels per map pixel at which the whole picture
// fits in the window, and never less than one.
int EnlargedView::fittingScale() const {
    const QSize room = area->maximumViewportSize() * devicePixelRatio();
    const int across = room.width() / Surface::Width;
    const int down = room.height() / Surface::Height;
    return std::clamp(std::min(across, down), MinPictureScale, MaxPictureScale);
}

void EnlargedView::updateScale() {
    area->setGeometry(rect());
    shownScale = chosenScale > 0 ? chosenScale : fittingScale();
    if (!picture.isNull()) {
        canvas->show(picture, shownScale, devicePixelRatio());
    }
    retranslate();
}

void EnlargedView::retranslate() {
    setWindowTitle(tr("Orvalis: enlarged view, %1 ×").arg(shownScale));
}

void EnlargedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateScale();
    if (isVisible()) {
        saveSize();
    }
}

void EnlargedView::closeEvent(QCloseEvent* event) {
    saveSize();
    QWidget::closeEvent(event);
}

void EnlargedView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void EnlargedView::saveSize() const {
    userSettings().setValue(SizeKey, size());
}

}  // namespace orvalis
