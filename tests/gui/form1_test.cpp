#include "ui/form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "island/make_map.h"
#include "support/file_size_limit.h"
#include "support/recording_progress.h"
#include "ui/map_view.h"
#include "ui/progress_strip.h"
#include "window_test_main.h"

namespace orvalis {
namespace {

using testing::FileSizeLimit;
using testing::RecordingProgress;
using testing::Tick;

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
class TestWindow {
public:
    explicit TestWindow(std::uint32_t seed = Seed) {
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        Form1::Seams seams;
        seams.random = std::make_unique<RandomSource>(seed);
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

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Closes the next message box that the window opens and keeps its text. A box is
// modal and runs its own loop, so it can only be closed from a timer.
class MessageBoxCloser {
public:
    MessageBoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                icon = box->icon();
                box->done(QMessageBox::Ok);
                timer.stop();
            }
        });
        timer.start(10);
    }

    QTimer timer;
    std::optional<QString> text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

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

// Makes the folder read-only for this process: by its mode, which root does not heed,
// so for root by a read-only bind mount in a mount namespace of this thread's own.
// Returns the reason a write there gets, or nothing where neither can be done.
static std::optional<QString> makeReadOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() != 0) {
        return chmod(path.constData(), 0555) == 0 ? std::optional<QString>("Permission denied")
                                                  : std::nullopt;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        return std::nullopt;
    }
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount2(path.constData(), MNT_DETACH);
        return std::nullopt;
    }
    return QString("Read-only file system");
}

static void undoReadOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() != 0) {
        chmod(path.constData(), 0755);
    } else {
        umount2(path.constData(), MNT_DETACH);
    }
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

}  // namespace orvalis

ORVALIS_WINDOW_TEST_MAIN(orvalis::Form1Test)
#include "form1_test.moc"
