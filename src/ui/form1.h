#pragma once

#include <QWidget>
#include <memory>

#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "ui/save_dialog.h"

class QPushButton;

namespace orvalis {

class MapView;
class ProgressStrip;

// The program's only window: the two map views stacked at the top, five buttons
// below them, and the progress strip at the bottom. It owns the island and the one
// random source for its whole life.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    // Stand-ins for tests. Where a member is empty the window uses the real thing.
    struct Seams {
        // Used as it is: the load handler does not seed a source given here.
        std::unique_ptr<RandomSource> random;
        std::unique_ptr<SaveDialog> dialog;
        // Told of every tick after the strip has drawn it.
        ProgressSink* tickObserver = nullptr;
    };

    explicit Form1(QWidget* parent = nullptr);
    explicit Form1(Seams seams, QWidget* parent = nullptr);
    ~Form1() override;

    // The client area: 320 x 372 pixels.
    static constexpr int ClientWidth = 320;
    static constexpr int ClientHeight = 372;

private:
    void Form_Load();
    void MakeMap();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

    QPushButton* addButton(const QString& name, const QString& caption, const QRect& place);

    IslandMap island;
    std::unique_ptr<RandomSource> randomSource;
    bool seededByCaller = false;
    std::unique_ptr<SaveDialog> saveDialog;

    MapView* Picture1 = nullptr;
    MapView* Picture2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    ProgressStrip* strip = nullptr;
};

}  // namespace orvalis
