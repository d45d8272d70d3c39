// "Export for a game engine" and "Copy command line" against the real tool: the files
// the window writes for the map on show are the tool's, name for name and byte for byte.
#include "ui/export_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <memory>

#include "support/files.h"
#include "support/tool_process.h"
#include "ui/form1.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::makeReadOnly;
using testing::MessageBoxCloser;
using testing::readAll;
using testing::undoReadOnly;

// The dialog's fields as a user sets them.
struct Fields {
    QString format = "BMP";
    QString heights = "None";
    int size = 320;
    int scale = 1;
    bool masks = false;
    bool json = false;
    bool geojson = false;
    bool contours = false;
    QString background = "FFFFFF";
    bool gpkg = false;
    QString crs{};
    QString origin{};
    QString cellSize{};
};

}  // namespace
}  // namespace orvalis

Q_DECLARE_METATYPE(orvalis::Fields)

namespace orvalis {
namespace {

// The tool's arguments for the same files, written out here on their own rather than
// taken from the window.
QStringList toolArguments(const Fields& fields) {
    QStringList arguments{"--format",     fields.format.section(QLatin1Char(','), 0, 0).toLower(),
                          "--size",       QString::number(fields.size),
                          "--scale",      QString::number(fields.scale),
                          "--background", fields.background};
    const QMap<QString, QString> heights{{"16-bit PNG", "png16"},
                                         {"R16, raw 16-bit", "r16"},
                                         {"PFM, exact 32-bit floats", "pfm"},
                                         {"OpenEXR, exact 32-bit floats", "exr"},
                                         {"GeoTIFF, exact 32-bit floats", "tif"}};
    if (heights.contains(fields.heights)) {
        arguments << "--heights" << heights[fields.heights];
    }
    if (fields.masks) {
        arguments << "--masks";
    }
    if (fields.json) {
        arguments << "--json";
    }
    if (fields.geojson) {
        arguments << "--geojson";
    }
    if (fields.contours) {
        arguments << "--contours";
    }
    if (fields.gpkg) {
        arguments << "--gpkg";
    }
    if (!fields.crs.isEmpty()) {
        arguments << "--crs" << fields.crs << "--origin" << fields.origin << "--cell-size"
                  << fields.cellSize;
    }
    return arguments;
}

struct Run {
    int status = -1;
    QByteArray err;
};

Run runToEnd(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
        run.err = process.readAllStandardError();
    }
    return run;
}

// Every file of the folder by name, with its bytes.
QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : entries(folder)) {
        files.insert(name, readAll(QDir(folder).filePath(name)));
    }
    return files;
}

// The window made as `orvalis --seed N` makes it, with `maps` maps made and the
// monochrome view on show, which the export must not heed.
std::unique_ptr<Form1> windowWithMaps(std::uint32_t seed, int maps) {
    Form1::Seams seams;
    seams.seed = seed;
    auto form = std::make_unique<Form1>(std::move(seams));
    form->show();
    for (int k = 0; k < maps; ++k) {
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Command1")),
                          Qt::LeftButton);
    }
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    return form;
}

ExportDialog* openExportDialog(Form1& form) {
    form.findChild<QAction*>(QStringLiteral("exportForGameEngine"))->trigger();
    return form.findChild<ExportDialog*>();
}

template <typename Widget>
Widget* field(ExportDialog& dialog, const char* name) {
    return dialog.findChild<Widget*>(QLatin1String(name));
}

void fillIn(ExportDialog& dialog, const QString& folder, const Fields& fields) {
    field<QLineEdit>(dialog, "folder")->setText(folder);
    field<QComboBox>(dialog, "format")->setCurrentText(fields.format);
    field<QComboBox>(dialog, "heights")->setCurrentText(fields.heights);
    field<QSpinBox>(dialog, "size")->setValue(fields.size);
    field<QSpinBox>(dialog, "scale")->setValue(fields.scale);
    field<QCheckBox>(dialog, "masks")->setChecked(fields.masks);
    field<QCheckBox>(dialog, "json")->setChecked(fields.json);
    field<QCheckBox>(dialog, "geojson")->setChecked(fields.geojson);
    field<QCheckBox>(dialog, "contours")->setChecked(fields.contours);
    field<QLineEdit>(dialog, "background")->setText(fields.background);
    field<QCheckBox>(dialog, "gpkg")->setChecked(fields.gpkg);
    field<QLineEdit>(dialog, "crs")->setText(fields.crs);
    field<QLineEdit>(dialog, "origin")->setText(fields.origin);
    field<QLineEdit>(dialog, "cellSize")->setText(fields.cellSize);
}

Fields shownIn(ExportDialog& dialog) {
    return {field<QComboBox>(dialog, "format")->currentText(),
            field<QComboBox>(dialog, "heights")->currentText(),
            field<QSpinBox>(dialog, "size")->value(),
            field<QSpinBox>(dialog, "scale")->value(),
            field<QCheckBox>(dialog, "masks")->isChecked(),
            field<QCheckBox>(dialog, "json")->isChecked(),
            field<QCheckBox>(dialog, "geojson")->isChecked(),
            field<QCheckBox>(dialog, "contours")->isChecked(),
            field<QLineEdit>(dialog, "background")->text(),
            field<QCheckBox>(dialog, "gpkg")->isChecked(),
            field<QLineEdit>(dialog, "crs")->text(),
            field<QLineEdit>(dialog, "origin")->text(),
            field<QLineEdit>(dialog, "cellSize")->text()};
}

QList<QRect> placesOfTheButtons(const Form1& form) {
    QList<QRect> places;
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        places << button->geometry();
    }
    return places;
}

void pressExport(ExportDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

}  // namespace

class ExportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void exportWritesTheToolsFiles_data();
    void exportWritesTheToolsFiles();
    void failedExportGivesTheReasonAndLeavesNothing_data();
    void failedExportGivesTheReasonAndLeavesNothing();
    void refusedPlaceGivesTheReasonAndWritesNothing_data();
    void refusedPlaceGivesTheReasonAndWritesNothing();
};

// The choices of one case must not reach the next.
void ExportDialogTest::init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Orvalis", "Orvalis").clear();
}

void ExportDialogTest::exportWritesTheToolsFiles_data() {
    QTest::addColumn<std::uint32_t>("seed");
    QTest::addColumn<int>("map");
    QTest::addColumn<Fields>("fields");

    QTest::newRow("the tool's defaults") << std::uint32_t{7} << 1 << Fields{};
    QTest::newRow("PNG, 16-bit heights and masks of map 3")
        << std::uint32_t{31337} << 3
        << Fields{.format = "PNG", .heights = "16-bit PNG", .masks = true};
    QTest::newRow("raw heights resampled, with the sidecar")
        << std::uint32_t{7} << 2 << Fields{.heights = "R16, raw 16-bit", .size = 513, .json = true};
    QTest::newRow("everything else at once") << std::uint32_t{4294967295u} << 1
                                             << Fields{.format = "PNG",
                                                       .heights = "OpenEXR, exact 32-bit floats",
                                                       .size = 65,
                                                       .scale = 2,
                                                       .masks = true,
                                                       .json = true,
                                                       .background = "102030"};
    QTest::newRow("SVG drawings enlarged, GeoJSON with contours")
        << std::uint32_t{7} << 2
        << Fields{.format = "SVG, drawn as vectors",
                  .scale = 3,
                  .json = true,
                  .geojson = true,
                  .contours = true,
                  .background = "FFEEDD"};
    QTest::newRow("exact float heights, sidecar")
        << std::uint32_t{0} << 1 << Fields{.heights = "PFM, exact 32-bit floats", .json = true};
    QTest::newRow("a GeoTIFF and a GeoPackage placed in a CRS")
        << std::uint32_t{7} << 1
        << Fields{.heights = "GeoTIFF, exact 32-bit floats",
                  .json = true,
                  .geojson = true,
                  .contours = true,
                  .gpkg = true,
                  .crs = "EPSG:32633",
                  .origin = "500000,4650000",
                  .cellSize = "30"};
    QTest::newRow("a GeoPackage in the plane") << std::uint32_t{7} << 1 << Fields{.gpkg = true};
}

// The dialog's files are the tool's; the next dialog shows the same choices; and the
// copied command line, run by a shell, writes the same files again.
void ExportDialogTest::exportWritesTheToolsFiles() {
    QFETCH(std::uint32_t, seed);
    QFETCH(int, map);
    QFETCH(Fields, fields);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    // A folder that the shell must be given in quotes, and that does not exist yet.
    const QString folder = top.filePath("maps of 'Orvalis' $HOME");
    const QString toolFolder = top.filePath("tool");

    const testing::Result tool = testing::runTool(
        QStringList{"--seed", QString::number(seed), "--first", QString::number(map), "--count",
                    "1", "--quiet", "--out", toolFolder} +
            toolArguments(fields),
        top.path());
    QVERIFY2(tool.status == 0, tool.err.constData());
    const QMap<QString, QByteArray> toolsFiles = filesIn(toolFolder);
    QVERIFY(!toolsFiles.isEmpty());

    const auto form = windowWithMaps(seed, map);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QList<QRect> places = placesOfTheButtons(*form);
    QPointer<ExportDialog> dialog = openExportDialog(*form);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    fillIn(*dialog, folder, fields);
    MessageBoxCloser closer;
    pressExport(*dialog);
    QVERIFY2(!closer.text, qPrintable(closer.text.value_or(QString())));
    // The dialog closes on success and goes with the next pass of the event loop.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(filesIn(folder).keys(), toolsFiles.keys());
    QVERIFY(filesIn(folder) == toolsFiles);

    // A note says so, over the map in a window of its own; the window stays as it was.
    const auto* note = form->findChild<QLabel*>(QStringLiteral("exportNote"));
    QVERIFY(note != nullptr && note->isVisible() && note->isWindow());
    QCOMPARE(note->text(),
             QStringLiteral("%1 files written to %2").arg(toolsFiles.size()).arg(folder));
    QVERIFY(QRect(form->mapToGlobal(QPoint(0, 0)), QSize(320, 320))
                .contains(QRect(note->pos(), note->size())));
    QCOMPARE(form->size(), QSize(320, 372));
    QCOMPARE(placesOfTheButtons(*form), places);

    dialog = openExportDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(field<QLineEdit>(*dialog, "folder")->text(), folder);
    const Fields shown = shownIn(*dialog);
    QCOMPARE(toolArguments(shown), toolArguments(fields));
    dialog->reject();

    form->findChild<QAction*>(QStringLiteral("copyCommandLine"))->trigger();
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.startsWith(
                 QStringLiteral("orvalis-cli --seed %1 --first %2 --count 1").arg(seed).arg(map)),
             qPrintable(command));
    for (const QString& name : entries(folder)) {
        QVERIFY(QFile::remove(QDir(folder).filePath(name)));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QFileInfo(QFile::decodeName(testing::toolPath())).path() + ':' +
                                   environment.value("PATH"));
    const Run copied = runToEnd("/bin/sh", {"-c", command}, environment);
    QVERIFY2(copied.status == 0, copied.err.constData());
    QVERIFY(filesIn(folder) == toolsFiles);
}

void ExportDialogTest::failedExportGivesTheReasonAndLeavesNothing_data() {
    QTest::addColumn<QString>("trouble");

    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("a file where the folder should be") << "file";
    // The map's colour picture could take its name, its monochrome one cannot: the map's
    // files take their names together, so the old colour picture stays.
    QTest::newRow("a folder at one of the map's names") << "folder at a name";
}

void ExportDialogTest::failedExportGivesTheReasonAndLeavesNothing() {
    QFETCH(QString, trouble);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath("maps");
    QString expected;
    if (trouble == "read-only") {
        QVERIFY(QDir(top.path()).mkdir("maps"));
        const std::optional<QString> reason = makeReadOnly(folder);
        if (!reason) {
            QSKIP("the folder cannot be made read-only here");
        }
        expected = "cannot write " + folder + "/island-7-0001-color.png: " + *reason;
    } else if (trouble == "file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        expected = "cannot create output folder " + folder + ": Not a directory";
    } else {
        QVERIFY(QDir(top.path()).mkpath("maps/island-7-0001-mono.png"));
        QFile old(folder + "/island-7-0001-color.png");
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        expected = "cannot write " + folder + "/island-7-0001-mono.png: Is a directory";
    }

    const auto form = windowWithMaps(7, 1);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // A folder that an export went well in, to be remembered through the failure.
    const QString good = top.filePath("good");
    QPointer<ExportDialog> dialog = openExportDialog(*form);
    QVERIFY(dialog);
    fillIn(*dialog, good, Fields{});
    pressExport(*dialog);
    QTRY_VERIFY(dialog.isNull());

    dialog = openExportDialog(*form);
    QVERIFY(dialog);
    fillIn(*dialog, folder, Fields{.format = "PNG", .heights = "16-bit PNG", .masks = true});
    MessageBoxCloser closer;
    pressExport(*dialog);
    if (trouble == "read-only") {
        undoReadOnly(folder);
    }
    QVERIFY(closer.text.has_value());
    QCOMPARE(*closer.text, expected);
    QCOMPARE(closer.icon, QMessageBox::Warning);
    // The dialog stays open with the user's choices, to try another folder.
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(field<QLineEdit>(*dialog, "folder")->text(), folder);
    if (trouble == "read-only") {
        QCOMPARE(entries(folder), QStringList{});
    } else if (trouble == "file") {
        QCOMPARE(readAll(folder), QByteArray());
    } else {
        QCOMPARE(entries(folder),
                 (QStringList{"island-7-0001-color.png", "island-7-0001-mono.png"}));
        QCOMPARE(readAll(folder + "/island-7-0001-color.png"), QByteArray("old"));
    }
    QCOMPARE(entries(top.path()), (QStringList{"good", "maps"}));
    dialog->reject();
    QTRY_VERIFY(dialog.isNull());

    // The choices are kept for the next try, the folder is the last that took the files.
    dialog = openExportDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(field<QLineEdit>(*dialog, "folder")->text(), good);
    QCOMPARE(shownIn(*dialog).heights, QStringLiteral("16-bit PNG"));
    dialog->reject();
    form->findChild<QAction*>(QStringLiteral("copyCommandLine"))->trigger();
    QVERIFY2(QGuiApplication::clipboard()->text().endsWith(" --out " + good),
             qPrintable(QGuiApplication::clipboard()->text()));
}

void ExportDialogTest::refusedPlaceGivesTheReasonAndWritesNothing_data() {
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a CRS PROJ does not know")
        << Fields{.gpkg = true, .crs = "EPSG:999999", .origin = "0,0", .cellSize = "1"}
        << "Coordinate reference system: PROJ does not know 'EPSG:999999'";
    QTest::newRow("a corner outside the CRS's area")
        << Fields{.gpkg = true, .crs = "EPSG:32633", .origin = "0,0", .cellSize = "30"}
        << "North-west corner: the map's point 0, 0 lies outside the area where 'EPSG:32633' "
           "is valid (12°E to 18°E, 0°N to 84°N)";
    QTest::newRow("no number for a corner")
        << Fields{.gpkg = true, .crs = "EPSG:32633", .origin = "east", .cellSize = "30"}
        << "North-west corner: must be two finite numbers";
    QTest::newRow("a cell size of 0")
        << Fields{.gpkg = true, .crs = "EPSG:32633", .origin = "500000,4650000", .cellSize = "0"}
        << "Cell size: must be a finite number above 0";
}

// The place is checked before anything is written, as the tool checks it.
void ExportDialogTest::refusedPlaceGivesTheReasonAndWritesNothing() {
    QFETCH(Fields, fields);
    QFETCH(QString, expected);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    const auto form = windowWithMaps(7, 1);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QPointer<ExportDialog> dialog = openExportDialog(*form);
    QVERIFY(dialog);
    fillIn(*dialog, top.filePath("maps"), fields);
    MessageBoxCloser closer;
    pressExport(*dialog);
    QVERIFY(closer.text.has_value());
    QCOMPARE(*closer.text, expected);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(entries(top.path()), QStringList{});
    dialog->reject();
}

}  // namespace orvalis

ORVALIS_WINDOW_TEST_MAIN(orvalis::ExportDialogTest)
#include "export_dialog_test.moc"
