#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "make_map/map_sequence.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "ui/save_dialog.h"

class QContextMenuEvent;
class QEvent;
class QKeySequence;
class QLabel;
class QMenu;
class QTimer;
class QPushButton;
class QAction;

namespace orvalis {

class EnlargedView;
class MapView;
class ProgressStrip;

// The program's only window: the two map views stacked at the top, five buttons
// below them, and the progress strip at the bottom. It owns the island and the one
// random source for its whole life.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    // What a caller gives the window: stand-ins for tests, and the seed of the command
    // line. Where a member is empty the window uses the real thing.
    struct Seams {
        // Used as it is: the load handler does not seed a source given here unless a
        // seed is given too.
        std::unique_ptr<RandomSource> random;
        // The seed the load handler seeds the source with instead of the clock.
        std::optional<std::uint32_t> seed;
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

    // The seed of the window's random source: the one given, or the clock's. Unknown
    // only where a caller gave a source of its own and no seed.
    std::optional<std::uint32_t> seed() const { return seedNumber; }

protected:
    // Right click on the map, or the menu key anywhere in the window: the map's menu.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void MakeMap();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

    QPushButton* addButton(const QString& name, const QString& caption, const QRect& place);
    void addShortcut(QPushButton* button, const QKeySequence& keys);
    QAction* addMapAction(const QString& name);
    // Every text of the window but the captions, in the user's language.
    void retranslate();
    // The one place that decides which of the map's commands can be used.
    void updateActions();
    const MapView* viewOnShow() const;
    // The map on show as its tooltip names it, "seed 7, map 3", in the user's language.
    QString mapName() const;
    // The name the tool gives the picture on show, island-7-0003-color and so on,
    // without an extension; empty where no map of a known seed is on show.
    QString toolFileStem() const;
    // Tells the enlarged view, where it is open, of a new picture on show.
    void pictureOnShowChanged();

    // The map menu's commands.
    void showEnlargedView();
    void savePictureAs();
    void exportForGameEngine();
    void copySeedAndMap();
    void copyCommandLine();
    // A few seconds' word over the map, in a window of its own so that nothing of the
    // window moves: the export wrote `files` files into the folder.
    void showExportNote(const QString& folder, int files);

    IslandMap island;
    bool seededByCaller = false;
    // The maps of the window's seed; the one on show is map mapsMade.
    MapSequence maps;
    std::optional<std::uint32_t> seedNumber;
    // How many maps this window has made; the one on show is the last.
    int mapsMade = 0;
    std::unique_ptr<SaveDialog> saveDialog;

    MapView* Picture1 = nullptr;
    MapView* Picture2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    ProgressStrip* strip = nullptr;

    // Made the first time each is asked for.
    EnlargedView* enlargedView = nullptr;
    QLabel* exportNote = nullptr;
    QTimer* exportNoteTimer = nullptr;

    QMenu* mapMenu = nullptr;
    QAction* enlargedViewAction = nullptr;
    QAction* savePictureAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* copySeedAction = nullptr;
    QAction* copyCommandAction = nullptr;
};

}  // namespace orvalis
