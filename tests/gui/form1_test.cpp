#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "make_map/make_map.h"
#include "output/image_file.h"
#include "support/file_size_limit.h"
#include "support/recording_progress.h"
#include "ui/enlarged_view.h"
#include "ui/map_view.h"
#include "ui/progress_strip.h"
#include "ui/user_settings.h"
#include "vector/svg_map.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

namespace orvalis {
namespace {

using testing::FileSizeLimit;
using testing::makeReadOnly;
using testing::MessageBoxCloser;
using testing::RecordingProgress;
using testing::Tick;
using testing::undoReadOnly;

constexpr std::uint32_t Seed = 42;

Color viewBackground() {
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    return Color::fromRgb(static_cast<std::uint8_t>(base.red()),
                          static_cast<std::uint8_t>(base.green()),
                          static_cast<std::uint8_t>(base.blue()));
}

// A save dialog that gives scripted answers in turn; an empty answer is a cancel.
class ScriptedDialog final : public SaveDialog {
public:
    void setFilter(const QString& filter) override { lastFilter = filter; }
    bool ShowSave() override {
        ++shown;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (!answer) {
            return false;
        }
        name = *answer;
        return true;
    }
    QString FileName() const override { return name; }

    std::deque<std::optional<QString>> answers;
    QString lastFilter;
    QString name;
    int shown = 0;
};

// Records the ticks and can look at the screen while the run is still going.
class TickLog final : public RecordingProgress {
public:
    void DrawTick(int x, Color color) override {
        RecordingProgress::DrawTick(x, color);
        if (duringRun) {
            duringRun(x, color);
        }
    }

    std::function<void(int, Color)> duringRun;
};

// The window with a seeded source, a scripted dialog and a tick log, shown on screen.
// Where the seed is known the window knows it too, as it does when it seeds the source.
class TestWindow {
public:
    explicit TestWindow(std::uint32_t seed = Seed, bool seedKnown = false) {
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        Form1::Seams seams;
        seams.random = std::make_unique<RandomSource>(seed);
        if (seedKnown) {
            seams.seed = seed;
        }
        seams.dialog = std::move(scripted);
        seams.tickObserver = &ticks;
        form = std::make_unique<Form1>(std::move(seams));
        form->show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(form.get()); }

    MapView* view(const char* name) const { return form->findChild<MapView*>(name); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(name); }
    ProgressStrip* strip() const { return form->findChild<ProgressStrip*>(); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    QAction* action(const char* name) const { return form->findChild<QAction*>(name); }
    QMenu* menu() const { return form->findChild<QMenu*>(QStringLiteral("mapMenu")); }
    EnlargedView* enlarged() const { return form->findChild<EnlargedView*>(); }

    // Opens the enlarged view at this size, away from the window, and waits until it
    // is on screen.
    EnlargedView* openEnlarged(const QSize& size) const {
        action("enlargedView")->trigger();
        EnlargedView* shown = enlarged();
        shown->move(0, 0);
        shown->resize(size);
        return QTest::qWaitForWindowExposed(shown) ? shown : nullptr;
    }

    bool shown(const char* name) const { return !view(name)->isHidden(); }

    // What the screen shows of the window, pixel for pixel.
    QImage onScreen(const QRect& area) const {
        return form->screen()
            ->grabWindow(form->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    }

    TickLog ticks;
    ScriptedDialog* dialog = nullptr;
    std::unique_ptr<Form1> form;
};

// What a run of the core gives for the seed, run after run on the same pictures, as
// the window keeps them.
struct Reference {
    explicit Reference(std::uint32_t seed = Seed)
        : random(seed), colourMap(viewBackground()), monoMap(viewBackground()) {}

    void run() {
        progress.ticks.clear();
        MakeMap(map, random, progress, colourMap, monoMap);
    }

    IslandMap map;
    RandomSource random;
    RecordingProgress progress;
    Surface colourMap;
    Surface monoMap;
};

const QRect MapArea(0, 0, 320, 320);
const QRect StripArea(0, ProgressStrip::Top, ProgressStrip::Width,
                      ProgressStrip::Bottom - ProgressStrip::Top + 1);

QString describe(Color color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

// Empty where the image shows the picture exactly; otherwise the first pixel that differs.
QString firstDifference(const QImage& image, const Surface& picture) {
    if (image.size() != QSize(Surface::Width, Surface::Height)) {
        return QStringLiteral("size %1 x %2").arg(image.width()).arg(image.height());
    }
    for (int y = 0; y < Surface::Height; ++y) {
        for (int x = 0; x < Surface::Width; ++x) {
            const QRgb shown = image.pixel(x, y);
            const Color wanted = picture.pixel(x, y);
            if (qRed(shown) != wanted.red() || qGreen(shown) != wanted.green() ||
                qBlue(shown) != wanted.blue()) {
                return QStringLiteral("(%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(shown).name(), describe(wanted));
            }
        }
    }
    return {};
}

// Empty where every pixel of the image is the colour.
QString firstDifference(const QImage& image, Color color) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb shown = image.pixel(x, y);
            if (qRed(shown) != color.red() || qGreen(shown) != color.green() ||
                qBlue(shown) != color.blue()) {
                return QStringLiteral("(%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(shown).name(), describe(color));
            }
        }
    }
    return {};
}

// Empty where the image shows the picture centred, each of its pixels a scale x scale
// block; otherwise the first pixel that differs.
QString firstDifferenceEnlarged(const QImage& image, const Surface& picture, int scale) {
    const QPoint corner((image.width() - Surface::Width * scale) / 2,
                        (image.height() - Surface::Height * scale) / 2);
    if (corner.x() < 0 || corner.y() < 0) {
        return QStringLiteral("size %1 x %2").arg(image.width()).arg(image.height());
    }
    for (int y = 0; y < Surface::Height * scale; ++y) {
        for (int x = 0; x < Surface::Width * scale; ++x) {
            const QRgb shown = image.pixel(corner.x() + x, corner.y() + y);
            const Color wanted = picture.pixel(x / scale, y / scale);
            if (qRed(shown) != wanted.red() || qGreen(shown) != wanted.green() ||
                qBlue(shown) != wanted.blue()) {
                return QStringLiteral("(%1, %2) of the picture is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(shown).name(), describe(wanted));
            }
        }
    }
    return {};
}

// What the screen shows of the enlarged view's window.
QImage onScreen(const EnlargedView& view) {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answers the next file dialog that the window opens: picks the filter, types the name
// (or keeps the one offered, where the path is empty) and presses the save button. The
// dialog is modal and runs its own loop, so only a timer reaches it.
class FileDialogAnswer {
public:
    FileDialogAnswer(const QString& filter, const QString& path) {
        QObject::connect(&timer, &QTimer::timeout, [this, filter, path] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                filters = dialog->nameFilters();
                folder = dialog->directory().absolutePath();
                offeredFilter = dialog->selectedNameFilter();
                offeredName = name != nullptr ? name->text() : QString();
                // By the keyboard, as a user picks the type: selectNameFilter() would not
                // tell the dialog's own handlers of the choice.
                auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                const int wanted = static_cast<int>(filters.indexOf(filter));
                for (qsizetype press = 0;
                     types != nullptr && press < filters.size() && types->currentIndex() != wanted;
                     ++press) {
                    QTest::keyClick(types,
                                    types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
                }
                nameAfterFilter = name != nullptr ? name->text() : QString();
                if (!path.isEmpty()) {
                    dialog->selectFile(path);
                }
                // What the save button does; QFileDialog keeps its own accept() protected.
                static_cast<QDialog*>(dialog)->accept();
                timer.stop();
            }
        });
        timer.start(10);
    }

    QTimer timer;
    QStringList filters;
    // What the dialog offered as it opened, and the name once the filter was picked.
    QString folder;
    QString offeredFilter;
    QString offeredName;
    QString nameAfterFilter;
};

// The menu the window has popped up, or nothing.
QMenu* poppedUpMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void startsWithBothViewsBlankAndShown();
    void viewButtonsSwitchTheViews_data();
    void viewButtonsSwitchTheViews();
    void makeMapShowsTheColourMapOfTheSeed_data();
    void makeMapShowsTheColourMapOfTheSeed();
    void hiddenMonoMapIsThereWhenAskedFor();
    void ticksComeInPhaseOrderAndTheStripEndsBlank();
    void aTickShowsOnScreenWhileTheRunGoes();
    void eachStartIsSeededFromTheClock();

    void saveSettlesTheExtension_data();
    void saveSettlesTheExtension();
    void saveWhileBothShownLeavesPicture2InTheFile();
    void saveWritesTheViewOnShow_data();
    void saveWritesTheViewOnShow();
    void cancelledSaveChangesNothing();
    void failedSaveWarnsAndKeepsTheOldFile_data();
    void failedSaveWarnsAndKeepsTheOldFile();
    void saveOverASymlinkReplacesTheLinkNotItsTarget();

    void windowIsFixedWithoutMinimiseOrMaximise();
    void buttonsSitInTheirPlaces_data();
    void buttonsSitInTheirPlaces();
    void tabOrderIsTheDesignOrder();
    void iconIsA32PixelPictureInTenColours();
    void closeEndsTheWindow();

    void shortcutsClickTheirButtons_data();
    void shortcutsClickTheirButtons();
    void mapMenuOpensOverTheMap_data();
    void mapMenuOpensOverTheMap();
    void mapMenuNeedsAMapOfAKnownSeed_data();
    void mapMenuNeedsAMapOfAKnownSeed();
    void copiesNameTheMapOnShow();
    void savePictureAsWritesTheViewInTheChosenFormat_data();
    void savePictureAsWritesTheViewInTheChosenFormat();

    void savePictureAsOffersTheToolsName_data();
    void savePictureAsOffersTheToolsName();
    void savePictureAsOpensWhereItLastSaved();

    void enlargedViewShowsWholeBlocksOfThePictureOnShow_data();
    void enlargedViewShowsWholeBlocksOfThePictureOnShow();
    void enlargedViewScaleKeys_data();
    void enlargedViewScaleKeys();
    void enlargedViewKeepsItsSize();
    void enlargedViewLeavesTheWindowAsItIs();
};

void Form1Test::startsWithBothViewsBlankAndShown() {
    TestWindow window;
    QVERIFY(window.exposed());
    QVERIFY(window.shown("Picture1"));
    QVERIFY(window.shown("Picture2"));
    const Surface blank(viewBackground());
    QCOMPARE(window.view("Picture1")->surface(), blank);
    QCOMPARE(window.view("Picture2")->surface(), blank);
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), blank), QString());
    // Below the views: the buttons' row and the strip on the window's grey.
    QCOMPARE(firstDifference(window.onScreen({0, 320, 320, 8}), colors::WindowBackground),
             QString());
    QCOMPARE(firstDifference(window.onScreen(StripArea), colors::WindowBackground), QString());
    QVERIFY(window.ticks.ticks.empty());
}

void Form1Test::viewButtonsSwitchTheViews_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("colourShown");
    QTest::addColumn<bool>("monoShown");

    QTest::newRow("colour before a map") << QStringList{"Command5"} << true << false;
    QTest::newRow("mono before a map") << QStringList{"Command4"} << false << true;
    QTest::newRow("colour twice") << QStringList{"Command5", "Command5"} << true << false;
    QTest::newRow("mono twice") << QStringList{"Command4", "Command4"} << false << true;
    QTest::newRow("mono then colour") << QStringList{"Command4", "Command5"} << true << false;
    QTest::newRow("map from both shown") << QStringList{"Command1"} << true << false;
    QTest::newRow("map from mono") << QStringList{"Command4", "Command1"} << true << false;
    QTest::newRow("mono after a map") << QStringList{"Command1", "Command4"} << false << true;
    QTest::newRow("mono twice after a map")
        << QStringList{"Command1", "Command4", "Command4"} << false << true;
    QTest::newRow("colour again after a map")
        << QStringList{"Command1", "Command5"} << true << false;
}

void Form1Test::viewButtonsSwitchTheViews() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, colourShown);
    QFETCH(bool, monoShown);

    TestWindow window;
    QVERIFY(window.exposed());
    for (const QString& name : clicks) {
        const Surface colourBefore = window.view("Picture1")->surface();
        const Surface monoBefore = window.view("Picture2")->surface();
        window.click(qPrintable(name));
        if (name != QLatin1String("Command1")) {
            // Switching never touches a picture.
            QCOMPARE(window.view("Picture1")->surface(), colourBefore);
            QCOMPARE(window.view("Picture2")->surface(), monoBefore);
        }
    }
    QCOMPARE(window.shown("Picture1"), colourShown);
    QCOMPARE(window.shown("Picture2"), monoShown);

    const Surface& onShow = window.view(colourShown ? "Picture1" : "Picture2")->surface();
    // The views repaint on the next pass of the event loop.
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), onShow), QString());
}

void Form1Test::makeMapShowsTheColourMapOfTheSeed_data() {
    QTest::addColumn<std::uint32_t>("seed");
    QTest::addColumn<int>("runs");

    QTest::newRow("seed 42, first map") << std::uint32_t{42} << 1;
    QTest::newRow("seed 7, third map in a row") << std::uint32_t{7} << 3;
}

void Form1Test::makeMapShowsTheColourMapOfTheSeed() {
    QFETCH(std::uint32_t, seed);
    QFETCH(int, runs);

    TestWindow window(seed);
    Reference reference(seed);
    QVERIFY(window.exposed());
    for (int run = 0; run < runs; ++run) {
        window.click("Command1");
        reference.run();
    }
    QVERIFY(window.shown("Picture1"));
    QVERIFY(!window.shown("Picture2"));
    QCOMPARE(window.view("Picture1")->surface(), reference.colourMap);
    QCOMPARE(window.view("Picture2")->surface(), reference.monoMap);
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), reference.colourMap), QString());
}

void Form1Test::hiddenMonoMapIsThereWhenAskedFor() {
    TestWindow window;
    Reference reference;
    QVERIFY(window.exposed());
    window.click("Command1");
    reference.run();
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), reference.colourMap), QString());

    window.click("Command4");
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), reference.monoMap), QString());
    window.click("Command5");
    QTRY_COMPARE(firstDifference(window.onScreen(MapArea), reference.colourMap), QString());
}

void Form1Test::ticksComeInPhaseOrderAndTheStripEndsBlank() {
    TestWindow window;
    Reference reference;
    QVERIFY(window.exposed());
    window.click("Command1");
    reference.run();
    QCOMPARE(window.ticks.ticks, reference.progress.ticks);

    std::vector<Color> phases;
    for (const Tick& tick : window.ticks.ticks) {
        if (phases.empty() || phases.back() != tick.color) {
            phases.push_back(tick.color);
        }
    }
    const std::vector<Color> inOrder{colors::BumpTick, colors::RiverTick, colors::SmoothTick,
                                     colors::PeakTick, colors::MonoTick,  colors::ColorTick};
    QVERIFY(phases == inOrder);

    QCOMPARE(firstDifference(window.strip()->ticks(), colors::WindowBackground), QString());
    QCOMPARE(firstDifference(window.onScreen(StripArea), colors::WindowBackground), QString());
}

void Form1Test::aTickShowsOnScreenWhileTheRunGoes() {
    TestWindow window;
    QVERIFY(window.exposed());
    // The run does not return to the event loop, so whatever the screen holds at the
    // first tick was put there by the strip itself.
    std::optional<QString> firstTickOnScreen;
    window.ticks.duringRun = [&](int x, Color color) {
        if (!firstTickOnScreen) {
            firstTickOnScreen =
                firstDifference(window.onScreen(StripArea).copy(x, 0, 1, 16), color);
        }
    };
    window.click("Command1");
    QVERIFY(firstTickOnScreen.has_value());
    QCOMPARE(*firstTickOnScreen, QString());
}

void Form1Test::eachStartIsSeededFromTheClock() {
    // Two windows a moment apart stand for two starts of the program. Neither may give
    // the map of the source's built-in seed, nor the other's map.
    // 5489 is the seed RandomSource takes when it is given none.
    Reference unseeded(5489u);
    unseeded.run();
    std::vector<Surface> firstMaps;
    for (int start = 0; start < 2; ++start) {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        firstMaps.push_back(form.findChild<MapView*>(QStringLiteral("Picture1"))->surface());
        QVERIFY(firstMaps.back() != unseeded.colourMap);
    }
    QVERIFY(firstMaps[0] != firstMaps[1]);
}

void Form1Test::saveSettlesTheExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension") << "island"
                                  << "island.bmp";
    QTest::newRow(".bmp") << "island.bmp"
                          << "island.bmp";
    QTest::newRow(".BMP") << "island.BMP"
                          << "island.BMP";
    QTest::newRow(".Bmp") << "island.Bmp"
                          << "island.Bmp.bmp";
    QTest::newRow(".bMP") << "island.bMP"
                          << "island.bMP.bmp";
    QTest::newRow("another extension") << "island.txt"
                                       << "island.txt.bmp";
    QTest::newRow("bmp without a dot") << "islandbmp"
                                       << "islandbmp.bmp";
    QTest::newRow("only .bmp") << ".bmp"
                               << ".bmp";
}

void Form1Test::saveSettlesTheExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestWindow window;
    QVERIFY(window.exposed());
    window.click("Command1");
    window.dialog->answers.push_back(folder.filePath(chosen));
    window.click("Command2");

    QCOMPARE(window.dialog->lastFilter, QStringLiteral("*.bmp"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    // The dialog's name is what the user chose; only the path gets the extension.
    QCOMPARE(window.dialog->FileName(), folder.filePath(chosen));
}

void Form1Test::saveWhileBothShownLeavesPicture2InTheFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("blank.bmp"));
    QVERIFY(writeFile(path, "an older file"));
    TestWindow window;
    QVERIFY(window.exposed());
    window.dialog->answers.push_back(path);
    MessageBoxCloser closer;
    window.click("Command2");
    QVERIFY(!closer.text);

    const QImage saved(path, "BMP");
    QCOMPARE(firstDifference(saved, window.view("Picture2")->surface()), QString());
    QVERIFY(window.shown("Picture1"));
    QVERIFY(window.shown("Picture2"));
}

void Form1Test::saveWritesTheViewOnShow_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("view");

    QTest::newRow("colour map") << QStringList{"Command1"} << "Picture1";
    QTest::newRow("mono map") << QStringList{"Command1", "Command4"} << "Picture2";
    QTest::newRow("colour after mono")
        << QStringList{"Command1", "Command4", "Command5"} << "Picture1";
    QTest::newRow("blank mono view before a map") << QStringList{"Command4"} << "Picture2";
}

void Form1Test::saveWritesTheViewOnShow() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, view);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("map.bmp"));
    QVERIFY(writeFile(path, "an older file"));
    TestWindow window;
    QVERIFY(window.exposed());
    for (const QString& name : clicks) {
        window.click(qPrintable(name));
    }
    window.dialog->answers.push_back(path);
    window.click("Command2");

    const QImage saved(path, "BMP");
    QCOMPARE(firstDifference(saved, window.view(qPrintable(view))->surface()), QString());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"map.bmp"});
}

void Form1Test::cancelledSaveChangesNothing() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("first.bmp"));
    TestWindow window;
    QVERIFY(window.exposed());

    window.dialog->answers.push_back(std::nullopt);
    window.click("Command2");
    QCOMPARE(window.dialog->shown, 1);
    QVERIFY(QDir(folder.path()).isEmpty());

    window.dialog->answers.push_back(path);
    window.click("Command2");
    const QByteArray firstSave = contents(path);
    QVERIFY(!firstSave.isEmpty());

    // A map changes what a save would write; the cancel must still write nothing, not
    // even to the name the dialog held from the save before.
    window.click("Command1");
    window.dialog->answers.push_back(std::nullopt);
    window.click("Command2");
    QCOMPARE(window.dialog->shown, 3);
    QCOMPARE(window.dialog->FileName(), path);
    QCOMPARE(contents(path), firstSave);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"first.bmp"});
    QVERIFY(window.shown("Picture1"));
    QVERIFY(!window.shown("Picture2"));
}

void Form1Test::failedSaveWarnsAndKeepsTheOldFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trouble");

    QTest::newRow("folder that does not exist") << "missing/island.bmp"
                                                << "missing";
    QTest::newRow("full disk over an older file") << "island.bmp"
                                                  << "full";
    QTest::newRow("read-only folder over an older file") << "ro/island.bmp"
                                                         << "read-only";
}

// The warning holds the system's own reason, and the name keeps its older file.
void Form1Test::failedSaveWarnsAndKeepsTheOldFile() {
    QFETCH(QString, name);
    QFETCH(QString, trouble);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    const QByteArray older = "an older file";
    QString reason = "No such file or directory";
    if (trouble != "missing") {
        QVERIFY(QDir(folder.path()).mkpath(QFileInfo(path).path()));
        QVERIFY(writeFile(path, older));
    }
    if (trouble == "full") {
        reason = "File too large";
    } else if (trouble == "read-only") {
        const std::optional<QString> readOnly = makeReadOnly(QFileInfo(path).path());
        if (!readOnly) {
            QSKIP("the folder cannot be made read-only here");
        }
        reason = *readOnly;
    }
    TestWindow window;
    QVERIFY(window.exposed());
    window.click("Command1");
    window.dialog->answers.push_back(path);

    MessageBoxCloser closer;
    {
        std::optional<FileSizeLimit> limit;
        if (trouble == "full") {
            limit.emplace(older.size());
        }
        window.click("Command2");
    }
    if (trouble == "read-only") {
        undoReadOnly(QFileInfo(path).path());
    }
    QVERIFY(closer.text.has_value());
    QCOMPARE(*closer.text, "cannot write " + path + ": " + reason);
    QCOMPARE(closer.icon, QMessageBox::Warning);

    const QStringList left =
        trouble == "missing" ? QStringList{} : QStringList{name.section('/', 0, 0)};
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             left);
    if (trouble != "missing") {
        QCOMPARE(contents(path), older);
        QCOMPARE(QDir(QFileInfo(path).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"island.bmp"});
    }
}

// A symlink at the chosen name is replaced by the picture; the file it pointed at,
// outside the folder, stays as it was.
void Form1Test::saveOverASymlinkReplacesTheLinkNotItsTarget() {
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkdir("maps"));
    const QString victim = top.filePath("victim");
    QVERIFY(writeFile(victim, "someone's file"));
    const QString path = top.filePath("maps/island.bmp");
    QVERIFY(QFile::link("../victim", path));
    TestWindow window;
    QVERIFY(window.exposed());
    window.click("Command1");
    window.dialog->answers.push_back(path);
    MessageBoxCloser closer;
    window.click("Command2");
    QVERIFY(!closer.text);

    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(firstDifference(QImage(path, "BMP"), window.view("Picture1")->surface()), QString());
    QCOMPARE(contents(victim), QByteArray("someone's file"));
    QCOMPARE(QDir(top.filePath("maps"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"island.bmp"});
}

void Form1Test::windowIsFixedWithoutMinimiseOrMaximise() {
    TestWindow window;
    QVERIFY(window.exposed());
    Form1& form = *window.form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Orvalis"));
    QCOMPARE(form.size(), QSize(320, 372));
    QCOMPARE(form.minimumSize(), QSize(320, 372));
    QCOMPARE(form.maximumSize(), QSize(320, 372));

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));

    const QRect screen = form.screen()->availableGeometry();
    const QPoint offCentre = form.frameGeometry().center() - screen.center();
    // A window manager's title bar may push the frame a little off the exact centre.
    QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 40,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));

    for (const char* name : {"Picture1", "Picture2"}) {
        QCOMPARE(window.view(name)->geometry(), QRect(0, 0, 320, 320));
    }
    QVERIFY(form.findChild<QObject*>(QStringLiteral("CommonDialog1")) == nullptr);
    const Form1 plain;
    QVERIFY(plain.findChild<QObject*>(QStringLiteral("CommonDialog1")) != nullptr);
}

void Form1Test::buttonsSitInTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");

    QTest::newRow("make map") << "Command1"
                              << "地図作成" << QRect(8, 328, 81, 25);
    QTest::newRow("colour") << "Command5"
                            << "カラー" << QRect(96, 328, 49, 25);
    QTest::newRow("mono") << "Command4"
                          << "白黒" << QRect(152, 328, 49, 25);
    QTest::newRow("save") << "Command2"
                          << "保存" << QRect(208, 328, 49, 25);
    QTest::newRow("close") << "Command3"
                           << "閉じる" << QRect(264, 328, 49, 25);
}

void Form1Test::buttonsSitInTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);

    TestWindow window;
    const QPushButton* button = window.button(qPrintable(name));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), place);
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());

    // The face Qt draws with first must have every character: where it has not,
    // fontconfig fills in from any CJK face, often one with Chinese forms.
    const QRawFont face = QRawFont::fromFont(button->font());
    QVERIFY(face.isValid());
    for (const char32_t character : caption.toUcs4()) {
        QVERIFY2(face.supportsCharacter(character),
                 qPrintable(QStringLiteral("%1 lacks U+%2")
                                .arg(face.familyName())
                                .arg(static_cast<uint>(character), 4, 16)));
    }
    if (face.familyName().contains(QLatin1String(" CJK "))) {
        QVERIFY2(face.familyName().endsWith(QLatin1String(" JP")), qPrintable(face.familyName()));
    }
}

void Form1Test::tabOrderIsTheDesignOrder() {
    TestWindow window;
    QVERIFY(window.exposed());
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), window.view("Picture1"));

    QStringList order;
    for (int press = 0; press < 7; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"Command1", "Command2", "Command3", "Command4", "Command5",
                                 "Picture2", "Picture1"}));
}

void Form1Test::iconIsA32PixelPictureInTenColours() {
    TestWindow window;
    const QIcon icon = window.form->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage picture = icon.pixmap(32, 32).toImage();
    QList<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            QCOMPARE(qAlpha(pixel), 255);
            if (!colours.contains(pixel)) {
                colours << pixel;
            }
        }
    }
    QCOMPARE(colours.size(), 10);
}

void Form1Test::closeEndsTheWindow() {
    TestWindow window;
    QVERIFY(window.exposed());
    window.click("Command3");
    QVERIFY(!window.form->isVisible());
}

void Form1Test::shortcutsClickTheirButtons_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");

    QTest::newRow("Ctrl+N makes a map") << QStringList{} << int(Qt::Key_N) << "Command1";
    QTest::newRow("Ctrl+N makes the next map")
        << QStringList{"Command1", "Command4"} << int(Qt::Key_N) << "Command1";
    QTest::newRow("Ctrl+2 shows the mono map")
        << QStringList{"Command1"} << int(Qt::Key_2) << "Command4";
    QTest::newRow("Ctrl+1 shows the colour map")
        << QStringList{"Command1", "Command4"} << int(Qt::Key_1) << "Command5";
    QTest::newRow("Ctrl+S saves") << QStringList{"Command1"} << int(Qt::Key_S) << "Command2";
    QTest::newRow("Ctrl+Q closes") << QStringList{"Command1"} << int(Qt::Key_Q) << "Command3";
}

// Two windows of one seed: one gets the keys, the other a click on the button; both
// must end up alike, with the same pictures, views, saves and all.
void Form1Test::shortcutsClickTheirButtons() {
    QFETCH(QStringList, before);
    QFETCH(int, key);
    QFETCH(QString, button);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestWindow keyed;
    TestWindow clicked;
    for (TestWindow* window : {&keyed, &clicked}) {
        QVERIFY(window->exposed());
        for (const QString& name : before) {
            window->click(qPrintable(name));
        }
    }
    keyed.dialog->answers.push_back(folder.filePath("keyed.bmp"));
    clicked.dialog->answers.push_back(folder.filePath("clicked.bmp"));

    // A shortcut of the window works only while the window is the active one.
    keyed.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(keyed.form.get()));
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), Qt::ControlModifier);
    clicked.click(qPrintable(button));

    QCOMPARE(keyed.view("Picture1")->surface(), clicked.view("Picture1")->surface());
    QCOMPARE(keyed.view("Picture2")->surface(), clicked.view("Picture2")->surface());
    QCOMPARE(keyed.shown("Picture1"), clicked.shown("Picture1"));
    QCOMPARE(keyed.shown("Picture2"), clicked.shown("Picture2"));
    QCOMPARE(keyed.form->isVisible(), clicked.form->isVisible());
    QCOMPARE(keyed.dialog->shown, clicked.dialog->shown);
    QCOMPARE(contents(folder.filePath("keyed.bmp")), contents(folder.filePath("clicked.bmp")));
    QCOMPARE(keyed.ticks.ticks, clicked.ticks.ticks);
}

void Form1Test::mapMenuOpensOverTheMap_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QPoint>("at");

    QTest::newRow("right click on the colour map") << "right click"
                                                   << "Picture1" << true << QPoint(40, 250);
    QTest::newRow("right click on the mono map") << "right click"
                                                 << "Picture2" << true << QPoint(300, 10);
    QTest::newRow("right click on a button") << "right click"
                                             << "Command2" << false << QPoint();
    QTest::newRow("menu key on a button") << "menu key"
                                          << "Command4" << true << QPoint(160, 160);
    QTest::newRow("menu key on the map") << "menu key"
                                         << "Picture1" << true << QPoint(160, 160);
}

void Form1Test::mapMenuOpensOverTheMap() {
    QFETCH(QString, how);
    QFETCH(QString, where);
    QFETCH(bool, opens);
    QFETCH(QPoint, at);

    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    window.click("Command1");
    if (where == "Picture2") {
        window.click("Command4");
    }
    QWidget* target = where.startsWith("Picture")
                          ? static_cast<QWidget*>(window.view(qPrintable(where)))
                          : window.button(qPrintable(where));
    const QPoint place = target->mapTo(window.form.get(), opens ? at : QPoint(5, 5));
    if (how == "right click") {
        // Through the window, as the desktop delivers it: the window turns a right
        // press into a request for a menu to the widget under the mouse.
        QTest::mousePress(window.form->windowHandle(), Qt::RightButton, {}, place);
    } else {
        // The desktop's platform turns the menu key into a request from the keyboard to
        // the widget that has the focus.
        target->setFocus();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                  target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &request);
    }
    // A menu pops up at once or not at all; what is queued has run after this.
    QCoreApplication::processEvents();
    QMenu* menu = poppedUpMenu();
    QStringList entries;
    QPoint shownAt;
    if (menu != nullptr) {
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                entries << action->text();
            }
        }
        shownAt = menu->pos();
        menu->close();
    }
    if (how == "right click") {
        QTest::mouseRelease(window.form->windowHandle(), Qt::RightButton, {}, place);
    }

    if (!opens) {
        QVERIFY(menu == nullptr);
        return;
    }
    QCOMPARE(menu, window.menu());
    QCOMPARE(entries, (QStringList{"Enlarged view", "Save picture as…", "Export for a game engine…",
                                   "Copy seed and map", "Copy command line"}));
    // The menu opens where the click was, or for the menu key over the map's centre;
    // a screen edge may push it, but not here.
    QCOMPARE(shownAt, window.form->mapToGlobal(at));
}

void Form1Test::mapMenuNeedsAMapOfAKnownSeed_data() {
    QTest::addColumn<bool>("seedKnown");
    QTest::addColumn<bool>("mapMade");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("before the first map") << true << false << false;
    QTest::newRow("after a map") << true << true << true;
    QTest::newRow("a map from a source of unknown seed") << false << true << false;
}

// The tool can make a map again only from its seed and number; saving the picture
// needs neither.
void Form1Test::mapMenuNeedsAMapOfAKnownSeed() {
    QFETCH(bool, seedKnown);
    QFETCH(bool, mapMade);
    QFETCH(bool, enabled);

    TestWindow window(Seed, seedKnown);
    if (mapMade) {
        window.click("Command1");
    }
    QVERIFY(window.action("savePictureAs")->isEnabled());
    for (const char* name : {"exportForGameEngine", "copySeedAndMap", "copyCommandLine"}) {
        QCOMPARE(window.action(name)->isEnabled(), enabled);
    }
}

void Form1Test::copiesNameTheMapOnShow() {
    TestWindow window(12, true);
    QVERIFY(window.exposed());
    window.click("Command1");
    window.click("Command1");
    window.click("Command4");
    QClipboard* clipboard = QGuiApplication::clipboard();
    window.action("copySeedAndMap")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("seed 12, map 2"));
    // With no export yet, the tool's defaults and the user's pictures folder.
    window.action("copyCommandLine")->trigger();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.contains(' '));
    QCOMPARE(clipboard->text(), "orvalis-cli --seed 12 --first 2 --count 1 --out " + pictures);
}

// The format column's value for an SVG drawing, beside those of ImageFormat.
constexpr int SvgDrawing = -1;

void Form1Test::savePictureAsWritesTheViewInTheChosenFormat_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("format");

    const QString bmp = "BMP picture (*.bmp)";
    const QString png = "PNG picture (*.png)";
    const QString svg = "SVG drawing (*.svg)";
    const int asBmp = int(ImageFormat::Bmp);
    const int asPng = int(ImageFormat::Png);
    const int asSvg = SvgDrawing;
    QTest::newRow("colour map as PNG") << QStringList{"Command1"} << png << "island"
                                       << "island.png"
                                       << "Picture1" << asPng;
    QTest::newRow("mono map as BMP") << QStringList{"Command1", "Command4"} << bmp << "island"
                                     << "island.bmp"
                                     << "Picture2" << asBmp;
    QTest::newRow("the name's extension over the filter")
        << QStringList{"Command1"} << bmp << "island.PNG"
        << "island.PNG"
        << "Picture1" << asPng;
    QTest::newRow("another extension keeps its name, in the filter's format")
        << QStringList{"Command1", "Command4"} << png << "island.txt"
        << "island.txt"
        << "Picture2" << asPng;
    QTest::newRow("colour map as SVG") << QStringList{"Command1", "Command1"} << svg << "island"
                                       << "island.svg"
                                       << "Picture1" << asSvg;
    QTest::newRow("mono map as SVG, by its name")
        << QStringList{"Command1", "Command4"} << png << "island.Svg"
        << "island.Svg"
        << "Picture2" << asSvg;
    // Picture2 lies over Picture1 while both are shown.
    QTest::newRow("both views shown") << QStringList{} << png << "blank"
                                      << "blank.png"
                                      << "Picture2" << asPng;
}

void Form1Test::savePictureAsWritesTheViewInTheChosenFormat() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, view);
    QFETCH(int, format);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    for (const QString& name : clicks) {
        window.click(qPrintable(name));
    }
    FileDialogAnswer answer(filter, folder.filePath(typed));
    MessageBoxCloser closer;
    window.action("savePictureAs")->trigger();
    QVERIFY(!closer.text);
    // The drawing is made from the map, so it is offered only once there is one.
    QStringList offered{"BMP picture (*.bmp)", "PNG picture (*.png)"};
    if (!clicks.isEmpty()) {
        offered << "SVG drawing (*.svg)";
    }
    QCOMPARE(answer.filters, offered);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    const QByteArray bytes = contents(folder.filePath(written));
    if (format != SvgDrawing) {
        QCOMPARE(bytes, encodePicture(window.view(qPrintable(view))->surface(),
                                      static_cast<ImageFormat>(format)));
        return;
    }
    Reference reference;
    for (qsizetype k = 0; k < clicks.count("Command1"); ++k) {
        reference.run();
    }
    QCOMPARE(bytes, view == "Picture1" ? encodeColorSvg(reference.map)
                                       : encodeMonoSvg(reference.map, viewBackground()));
}

void Form1Test::savePictureAsOffersTheToolsName_data() {
    QTest::addColumn<bool>("seedKnown");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("lastFilter");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("written");

    const QString bmp = "BMP picture (*.bmp)";
    const QString png = "PNG picture (*.png)";
    const QString svg = "SVG drawing (*.svg)";
    QTest::newRow("colour map, as BMP")
        << true << QStringList{"Command1"} << bmp << bmp << "island-42-0001-color.bmp"
        << "island-42-0001-color.bmp";
    QTest::newRow("the second map's mono picture, BMP to PNG")
        << true << QStringList{"Command1", "Command1", "Command4"} << bmp << png
        << "island-42-0002-mono.bmp"
        << "island-42-0002-mono.png";
    QTest::newRow("colour map, PNG to SVG")
        << true << QStringList{"Command1"} << png << svg << "island-42-0001-color.png"
        << "island-42-0001-color.svg";
    // No map yet, or one the tool cannot make again: no name to offer.
    QTest::newRow("before the first map") << true << QStringList{} << png << png << ""
                                          << "";
    QTest::newRow("a source of unknown seed")
        << false << QStringList{"Command1"} << png << png << ""
        << "";
}

// The name offered is the tool's, in the type last saved, and picking a type changes its
// extension.
void Form1Test::savePictureAsOffersTheToolsName() {
    QFETCH(bool, seedKnown);
    QFETCH(QStringList, clicks);
    QFETCH(QString, lastFilter);
    QFETCH(QString, filter);
    QFETCH(QString, offered);
    QFETCH(QString, written);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestWindow window(Seed, seedKnown);
    QVERIFY(window.exposed());
    for (const QString& name : clicks) {
        window.click(qPrintable(name));
    }
    // A first save puts the dialog in the folder and the type.
    {
        FileDialogAnswer answer(lastFilter, folder.filePath("first"));
        window.action("savePictureAs")->trigger();
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
        QVERIFY(QFile::remove(folder.filePath(name)));
    }

    const QString typedWhereNoneOffered = offered.isEmpty() ? folder.filePath("typed") : QString();
    FileDialogAnswer answer(filter, typedWhereNoneOffered);
    MessageBoxCloser closer;
    window.action("savePictureAs")->trigger();
    QVERIFY(!closer.text);
    QCOMPARE(answer.folder, folder.path());
    QCOMPARE(answer.offeredName, offered);
    if (!offered.isEmpty()) {
        QCOMPARE(answer.nameAfterFilter, written);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    }
}

// It opens where it last saved, in the type it last saved (the first time in BMP, the
// first type); a save that fails changes neither.
void Form1Test::savePictureAsOpensWhereItLastSaved() {
    userSettings().remove(QStringLiteral("savePicture"));
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkdir("first"));
    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    window.click("Command1");
    const auto save = [&window](const QString& filter, const QString& path) {
        auto answer = std::make_unique<FileDialogAnswer>(filter, path);
        MessageBoxCloser closer;
        window.action("savePictureAs")->trigger();
        return answer;
    };

    const auto first = save("PNG picture (*.png)", top.filePath("first/island.png"));
    QCOMPARE(first->offeredFilter, QStringLiteral("BMP picture (*.bmp)"));
    QVERIFY(QFileInfo::exists(top.filePath("first/island.png")));

    const auto failed = save("BMP picture (*.bmp)", top.filePath("missing/island.bmp"));
    QCOMPARE(failed->folder, top.filePath("first"));
    QCOMPARE(failed->offeredFilter, QStringLiteral("PNG picture (*.png)"));

    const auto third = save("BMP picture (*.bmp)", QString());
    QCOMPARE(third->folder, top.filePath("first"));
    QCOMPARE(third->offeredFilter, QStringLiteral("PNG picture (*.png)"));
    QCOMPARE(third->offeredName, QStringLiteral("island-42-0001-color.png"));
    QVERIFY(QFileInfo::exists(top.filePath("first/island-42-0001-color.bmp")));

    // The save button's dialog is given its filter and nothing of these.
    window.dialog->answers.push_back(top.filePath("saved"));
    window.click("Command2");
    QCOMPARE(window.dialog->shown, 1);
    QCOMPARE(window.dialog->lastFilter, QStringLiteral("*.bmp"));
    QCOMPARE(contents(top.filePath("saved.bmp")),
             encodePicture(window.view("Picture1")->surface(), ImageFormat::Bmp));
}

void Form1Test::enlargedViewShowsWholeBlocksOfThePictureOnShow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("maps");

    QTest::newRow("2 x, the colour map")
        << QSize(700, 690) << QStringList{"Command1"} << QStringList{} << 2 << "Picture1" << 1;
    QTest::newRow("3 x, the mono map") << QSize(1000, 980) << QStringList{"Command1", "Command4"}
                                       << QStringList{} << 3 << "Picture2" << 1;
    QTest::newRow("the narrower side sets the scale")
        << QSize(1000, 700) << QStringList{"Command1"} << QStringList{} << 2 << "Picture1" << 1;
    QTest::newRow("too small for 2 x")
        << QSize(500, 500) << QStringList{"Command1"} << QStringList{} << 1 << "Picture1" << 1;
    QTest::newRow("blank before a map, Picture2 on top")
        << QSize(700, 700) << QStringList{} << QStringList{} << 2 << "Picture2" << 0;
    QTest::newRow("follows each new map")
        << QSize(1000, 1000) << QStringList{"Command1"} << QStringList{"Command1", "Command1"} << 3
        << "Picture1" << 3;
    QTest::newRow("follows a switch of view") << QSize(700, 700) << QStringList{"Command1"}
                                              << QStringList{"Command4"} << 2 << "Picture2" << 1;
    QTest::newRow("follows a new map from the mono view")
        << QSize(700, 700) << QStringList{"Command1", "Command4"} << QStringList{"Command1"} << 2
        << "Picture1" << 2;
}

void Form1Test::enlargedViewShowsWholeBlocksOfThePictureOnShow() {
    QFETCH(QSize, size);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, scale);
    QFETCH(QString, view);
    QFETCH(int, maps);

    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    for (const QString& name : before) {
        window.click(qPrintable(name));
    }
    EnlargedView* enlarged = window.openEnlarged(size);
    QVERIFY(enlarged != nullptr);
    QVERIFY(enlarged->isWindow());
    for (const QString& name : after) {
        window.click(qPrintable(name));
    }
    QCOMPARE(enlarged->size(), size);
    QCOMPARE(enlarged->scale(), scale);

    Reference reference;
    for (int k = 0; k < maps; ++k) {
        reference.run();
    }
    const Surface& wanted = view == "Picture1" ? reference.colourMap : reference.monoMap;
    QCOMPARE(window.view(qPrintable(view))->surface(), wanted);
    // The server shows the new picture once the view has painted it.
    QTRY_COMPARE(firstDifferenceEnlarged(onScreen(*enlarged), wanted, scale), QString());
}

void Form1Test::enlargedViewScaleKeys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("scale");

    const int in = Qt::Key_Plus;
    const int inWithoutShift = Qt::Key_Equal;
    const int out = Qt::Key_Minus;
    const int fit = Qt::Key_0;
    QTest::newRow("none: the scale that fits") << QList<int>{} << 2;
    QTest::newRow("Ctrl++") << QList<int>{in} << 3;
    QTest::newRow("Ctrl+= as Ctrl++") << QList<int>{inWithoutShift} << 3;
    QTest::newRow("Ctrl++ twice") << QList<int>{in, in} << 4;
    QTest::newRow("Ctrl+-") << QList<int>{out} << 1;
    QTest::newRow("never below 1") << QList<int>{out, out} << 1;
    QTest::newRow("Ctrl+0 after Ctrl++") << QList<int>{in, in, fit} << 2;
    QTest::newRow("never above 16") << QList<int>(20, in) << 16;
}

void Form1Test::enlargedViewScaleKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(int, scale);

    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    window.click("Command1");
    EnlargedView* enlarged = window.openEnlarged({700, 700});
    QVERIFY(enlarged != nullptr);
    // Its shortcuts work only while it is the active window.
    enlarged->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(enlarged));
    for (const int key : keys) {
        QTest::keyClick(enlarged, static_cast<Qt::Key>(key), Qt::ControlModifier);
    }
    QCOMPARE(enlarged->scale(), scale);
    QCOMPARE(enlarged->findChild<QWidget*>(QStringLiteral("enlargedPicture"))->size(),
             QSize(320, 320) * scale);
    QCOMPARE(enlarged->windowTitle(), QStringLiteral("Orvalis: enlarged view, %1 ×").arg(scale));
    if (scale <= 2) {
        QTRY_COMPARE(
            firstDifferenceEnlarged(onScreen(*enlarged), window.view("Picture1")->surface(), scale),
            QString());
    }
    // A scale given by the keys stays when the window grows; Ctrl+0 goes back to the one
    // that fits.
    enlarged->resize(1000, 1000);
    QCOMPARE(enlarged->scale(), keys.isEmpty() || keys.constLast() == Qt::Key_0 ? 3 : scale);
}

void Form1Test::enlargedViewKeepsItsSize() {
    // As on the first start: the other cases have left a size behind.
    userSettings().remove(QStringLiteral("enlargedView"));
    {
        TestWindow window;
        QVERIFY(window.exposed());
        // The first time, twice the map.
        window.action("enlargedView")->trigger();
        QCOMPARE(window.enlarged()->size(), QSize(640, 640));
        QVERIFY(window.openEnlarged({730, 610}) != nullptr);
        window.enlarged()->close();
    }
    TestWindow window;
    QVERIFY(window.exposed());
    window.action("enlargedView")->trigger();
    QCOMPARE(window.enlarged()->size(), QSize(730, 610));
    QCOMPARE(window.enlarged()->scale(), 1);
}

// The window is the same, pixel for pixel, with the enlarged view open beside it and
// zoomed, and is still of its fixed size; Ctrl+E opens the view.
void Form1Test::enlargedViewLeavesTheWindowAsItIs() {
    TestWindow window(Seed, true);
    QVERIFY(window.exposed());
    window.click("Command1");
    const QRect client(0, 0, Form1::ClientWidth, Form1::ClientHeight);
    QImage before;
    // The grab waits for the window to have painted the map.
    QTRY_VERIFY(
        (before = window.onScreen(client),
         firstDifference(before.copy(MapArea), window.view("Picture1")->surface()).isEmpty()));

    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    EnlargedView* enlarged = window.enlarged();
    QVERIFY(enlarged != nullptr && enlarged->isVisible());
    // Off to the side, so that the window's own pixels can be seen.
    enlarged->setGeometry(0, 0, 400, 300);
    QVERIFY(QTest::qWaitForWindowExposed(enlarged));
    enlarged->zoomIn();

    QCOMPARE(window.form->size(), QSize(320, 372));
    QCOMPARE(window.form->minimumSize(), QSize(320, 372));
    QCOMPARE(window.form->maximumSize(), QSize(320, 372));
    QVERIFY(!window.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.onScreen(client), before);
}

}  // namespace orvalis

ORVALIS_WINDOW_TEST_MAIN(orvalis::Form1Test)
#include "form1_test.moc"
