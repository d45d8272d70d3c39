#pragma once

#include <QImage>
#include <QWidget>

class QScrollArea;

namespace orvalis {

class Surface;

// A second window beside the fixed one: the picture on show, enlarged by a whole number
// so that every map pixel is a square block of screen pixels, centred. It takes the
// largest scale that fits until Ctrl++ or Ctrl+- picks one; Ctrl+0 goes back to that.
// Its size is kept in the user's settings from one start to the next.
class EnlargedView final : public QWidget {
    Q_OBJECT

public:
    explicit EnlargedView(QWidget* parent);
    ~EnlargedView() override;

    // Shows this picture from now on, until the next call.
    void showPicture(const Surface& picture);

    // How many screen pixels a map pixel takes each way.
    int scale() const { return shownScale; }

    // Ctrl++, Ctrl+- and Ctrl+0.
    void zoomIn();
    void zoomOut();
    void zoomToFit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Canvas;

    // The one place that settles the scale and the picture's size from the window's.
    void updateScale();
    int fittingScale() const;
    void retranslate();
    void saveSize() const;

    QImage picture;
    // Set by Ctrl++ and Ctrl+-; zero while the view takes the scale that fits.
    int chosenScale = 0;
    int shownScale = 1;
    QScrollArea* area = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace orvalis
