#include "ui/form1.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <cstddef>
#include <vector>

#include "output/formats.h"
#include "output/image_file.h"
#include "output/output_folder.h"
#include "platform/map_file_name.h"
#include "ui/common_dialog1.h"
#include "ui/enlarged_view.h"
#include "ui/export_choices.h"
#include "ui/export_dialog.h"
#include "ui/icon.h"
#include "ui/map_view.h"
#include "ui/progress_strip.h"
#include "ui/user_settings.h"
#include "vector/svg_map.h"

namespace orvalis {

namespace {

Color toColor(const QColor& color) {
    return Color::fromRgb(static_cast<std::uint8_t>(color.red()),
                          static_cast<std::uint8_t>(color.green()),
                          static_cast<std::uint8_t>(color.blue()));
}

bool coversEveryCharacter(const QFont& font, const QString& text) {
    const QRawFont face = QRawFont::fromFont(font);
    if (!face.isValid()) {
        return false;
    }
    for (const char32_t character : text.toUcs4()) {
        if (!face.supportsCharacter(character)) {
            return false;
        }
    }
    return true;
}

// Noto CJK draws some kanji in the forms of the language its family is named for; a
// face of another CJK language would draw the captions in Chinese or Korean forms.
bool isNotoCjkOfAnotherLanguage(const QFont& font) {
    const QString family = QRawFont::fromFont(font).familyName();
    return family.contains(QLatin1String(" CJK ")) && !family.endsWith(QLatin1String(" JP"));
}

// The button font: the default one where its own face has every caption character,
// otherwise a Japanese face. Fontconfig would otherwise fill the gaps from whatever
// CJK face it meets first, often a Chinese one.
QFont captionFont(const QFont& defaultFont, const QString& captions) {
    if (coversEveryCharacter(defaultFont, captions) && !isNotoCjkOfAnotherLanguage(defaultFont)) {
        return defaultFont;
    }
    QStringList candidates{QStringLiteral("Noto Sans CJK JP")};
    candidates += QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : candidates) {
        if (!QFontDatabase::hasFamily(family)) {
            continue;
        }
        QFont font = defaultFont;
        font.setFamilies({family});
        if (coversEveryCharacter(font, captions) && !isNotoCjkOfAnotherLanguage(font)) {
            return font;
        }
    }
    return defaultFont;
}

// ".bmp" is appended unless the name already ends in ".bmp" or ".BMP", compared
// exactly: "island.Bmp" becomes "island.Bmp.bmp".
QString withBitmapExtension(const QString& name) {
    const QString ending = name.right(4);
    if (ending == QLatin1String(".bmp") || ending == QLatin1String(".BMP")) {
        return name;
    }
    return name + QLatin1String(".bmp");
}

// The buttons' shortcuts, which their tooltips name.
const QKeySequence MakeMapKeys(Qt::CTRL | Qt::Key_N);
const QKeySequence ColourKeys(Qt::CTRL | Qt::Key_1);
const QKeySequence MonoKeys(Qt::CTRL | Qt::Key_2);
const QKeySequence SaveKeys(Qt::CTRL | Qt::Key_S);
const QKeySequence CloseKeys(Qt::CTRL | Qt::Key_Q);
const QKeySequence EnlargedViewKeys(Qt::CTRL | Qt::Key_E);

// How long the note of a finished export stays, in milliseconds.
constexpr int ExportNoteTime = 6000;

// Where "Save picture as" last saved, and in which of its types.
const QString SavePictureFolderKey = QStringLiteral("savePicture/folder");
const QString SavePictureTypeKey = QStringLiteral("savePicture/type");

}  // namespace

Form1::Form1(QWidget* parent) : Form1(Seams{}, parent) {}

Form1::Form1(Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      seededByCaller(seams.random != nullptr),
      maps(seededByCaller ? std::move(seams.random) : std::make_unique<RandomSource>()),
      seedNumber(seams.seed),
      saveDialog(std::move(seams.dialog)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvalis"));
    setWindowIcon(orvalisIcon());
    setFixedSize(ClientWidth, ClientHeight);

    // The views' background is the system's window background, which Qt calls the
    // base colour; read it before the window's own grey goes into the palette.
    const Color viewBackground = toColor(QGuiApplication::palette().color(QPalette::Base));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(grey);
    setAutoFillBackground(true);

    Picture1 = new MapView(QStringLiteral("Picture1"), viewBackground, this);
    Picture2 = new MapView(QStringLiteral("Picture2"), viewBackground, this);

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("地図作成"), {8, 328, 81, 25});
    Command5 = addButton(QStringLiteral("Command5"), QStringLiteral("カラー"), {96, 328, 49, 25});
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("白黒"), {152, 328, 49, 25});
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("保存"), {208, 328, 49, 25});
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("閉じる"), {264, 328, 49, 25});
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);

    addShortcut(Command1, MakeMapKeys);
    addShortcut(Command5, ColourKeys);
    addShortcut(Command4, MonoKeys);
    addShortcut(Command2, SaveKeys);
    addShortcut(Command3, CloseKeys);

    const QFont buttonFont =
        captionFont(Command1->font(), QStringLiteral("地図作成カラー白黒保存閉じる"));
    for (QPushButton* button : {Command1, Command2, Command3, Command4, Command5}) {
        button->setFont(buttonFont);
    }

    setTabOrder(Picture1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command5);
    setTabOrder(Command5, Picture2);
    Picture1->setFocus();

    strip = new ProgressStrip(colors::WindowBackground, this);
    strip->setObserver(seams.tickObserver);

    mapMenu = new QMenu(this);
    mapMenu->setObjectName(QStringLiteral("mapMenu"));
    enlargedViewAction = addMapAction(QStringLiteral("enlargedView"));
    enlargedViewAction->setShortcut(EnlargedViewKeys);
    // The window's own, so that the keys work while the menu is closed.
    addAction(enlargedViewAction);
    mapMenu->addSeparator();
    savePictureAction = addMapAction(QStringLiteral("savePictureAs"));
    exportAction = addMapAction(QStringLiteral("exportForGameEngine"));
    mapMenu->addSeparator();
    copySeedAction = addMapAction(QStringLiteral("copySeedAndMap"));
    copyCommandAction = addMapAction(QStringLiteral("copyCommandLine"));
    connect(enlargedViewAction, &QAction::triggered, this, &Form1::showEnlargedView);
    connect(savePictureAction, &QAction::triggered, this, &Form1::savePictureAs);
    connect(exportAction, &QAction::triggered, this, &Form1::exportForGameEngine);
    connect(copySeedAction, &QAction::triggered, this, &Form1::copySeedAndMap);
    connect(copyCommandAction, &QAction::triggered, this, &Form1::copyCommandLine);
    retranslate();
    updateActions();

    if (!saveDialog) {
        saveDialog = std::make_unique<CommonDialog1>(this);
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = geometry();
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }

    Form_Load();
}

Form1::~Form1() = default;

QPushButton* Form1::addButton(const QString& name, const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(place);
    // Neither Enter nor Escape belongs to any button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A shortcut clicks its button, so it runs the very handler a click runs.
void Form1::addShortcut(QPushButton* button, const QKeySequence& keys) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

QAction* Form1::addMapAction(const QString& name) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    mapMenu->addAction(action);
    return action;
}

void Form1::retranslate() {
    const auto withKeys = [](const QString& text, const QKeySequence& keys) {
        return text.arg(keys.toString(QKeySequence::NativeText));
    };
    Command1->setToolTip(withKeys(tr("Make a new island map (%1)"), MakeMapKeys));
    Command5->setToolTip(withKeys(tr("Show the colour map (%1)"), ColourKeys));
    Command4->setToolTip(withKeys(tr("Show the black and white map (%1)"), MonoKeys));
    Command2->setToolTip(withKeys(tr("Save the map on show as a BMP picture (%1)"), SaveKeys));
    Command3->setToolTip(withKeys(tr("Close the window (%1)"), CloseKeys));
    // The seed and the map number are all it takes to make the island on show again
    // with orvalis-cli --seed N --first k.
    if (mapsMade > 0) {
        Picture1->setToolTip(mapName());
        Picture2->setToolTip(mapName());
    }
    enlargedViewAction->setText(tr("Enlarged view"));
    savePictureAction->setText(tr("Save picture as…"));
    exportAction->setText(tr("Export for a game engine…"));
    copySeedAction->setText(tr("Copy seed and map"));
    copyCommandAction->setText(tr("Copy command line"));
}

void Form1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Only a map made from a known seed can be made again by the tool.
void Form1::updateActions() {
    const bool reproducible = mapsMade > 0 && seedNumber.has_value();
    exportAction->setEnabled(reproducible);
    copySeedAction->setEnabled(reproducible);
    copyCommandAction->setEnabled(reproducible);
}

QString Form1::mapName() const {
    return seedNumber ? tr("seed %1, map %2").arg(*seedNumber).arg(mapsMade)
                      : tr("map %1").arg(mapsMade);
}

QString Form1::toolFileStem() const {
    if (mapsMade == 0 || !seedNumber) {
        return {};
    }
    return QString::fromStdString(mapFileStem(*seedNumber, mapsMade)) +
           (viewOnShow() == Picture1 ? QLatin1String("-color") : QLatin1String("-mono"));
}

// While both views are shown Picture2 lies over Picture1, so it is the one on show.
const MapView* Form1::viewOnShow() const {
    return Picture2->isHidden() ? Picture1 : Picture2;
}

void Form1::pictureOnShowChanged() {
    if (enlargedView != nullptr) {
        enlargedView->showPicture(viewOnShow()->surface());
    }
}

void Form1::showEnlargedView() {
    if (enlargedView == nullptr) {
        enlargedView = new EnlargedView(this);
    }
    enlargedView->showPicture(viewOnShow()->surface());
    enlargedView->show();
    enlargedView->raise();
    enlargedView->activateWindow();
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    const QRect mapArea = Picture1->geometry();
    if (event->reason() == QContextMenuEvent::Mouse) {
        if (!mapArea.contains(event->pos())) {
            event->ignore();
            return;
        }
        mapMenu->popup(event->globalPos());
        return;
    }
    // The menu key may be pressed with the focus on any button; the menu belongs to
    // the map, so it opens over the map.
    mapMenu->popup(mapToGlobal(mapArea.topLeft() + QPoint(mapArea.width(), mapArea.height()) / 2));
}

void Form1::savePictureAs() {
    QFileDialog dialog(this, tr("Save picture as"));
    dialog.setObjectName(QStringLiteral("savePictureDialog"));
    // Qt's own dialog, as the save command's, so that it looks the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The picture formats in their order. A drawing as vectors is made from the map,
    // so it is offered only once there is a map.
    std::vector<const PictureFormatRow*> offered;
    QStringList filters;
    for (const PictureFormatRow& row : PictureFormats) {
        if (row.raster || mapsMade > 0) {
            offered.push_back(&row);
            filters << tr(row.saveFilter);
        }
    }
    dialog.setNameFilters(filters);
    const auto formatOfFilter = [&](const QString& filter) {
        const qsizetype index = filters.indexOf(filter);
        return offered[static_cast<std::size_t>(index < 0 ? 0 : index)];
    };
    // It opens where it last saved, in the type it last saved, with the name the tool
    // gives the picture; choosing another type changes the name's extension.
    QSettings settings = userSettings();
    const QString lastFolder = settings.value(SavePictureFolderKey).toString();
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) {
        dialog.setDirectory(lastFolder);
    }
    const QString lastType = settings.value(SavePictureTypeKey).toString();
    QString filter = filters.constFirst();
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (lastType == QLatin1String(offered[i]->suffix)) {
            filter = filters[static_cast<qsizetype>(i)];
        }
    }
    dialog.selectNameFilter(filter);
    // A name without an extension gets the chosen type's before the dialog asks about
    // replacing a file, so that it asks about the file that will be written.
    dialog.setDefaultSuffix(QLatin1String(formatOfFilter(filter)->suffix));
    if (const QString stem = toolFileStem(); !stem.isEmpty()) {
        dialog.selectFile(stem + QLatin1Char('.') + QLatin1String(formatOfFilter(filter)->suffix));
    }
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, &formatOfFilter](const QString& chosen) {
                dialog.setDefaultSuffix(QLatin1String(formatOfFilter(chosen)->suffix));
            });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    // A name that ends in one of the offered types' extensions, in any case, says the
    // type; any other name is written in the chosen type.
    const PictureFormatRow* chosen = formatOfFilter(dialog.selectedNameFilter());
    for (const PictureFormatRow* format : offered) {
        if (path.endsWith(QLatin1Char('.') + QLatin1String(format->suffix), Qt::CaseInsensitive)) {
            chosen = format;
        }
    }
    const MapView* view = viewOnShow();
    QString failure;
    if (chosen->raster) {
        failure = writeImageFile(view->surface(), path, *chosen->raster);
    } else {
        // The monochrome drawing's sea takes the view's background, as its picture does.
        failure = writeFileSafely(path, view == Picture1
                                            ? encodeColorSvg(island)
                                            : encodeMonoSvg(island, view->surface().background()));
    }
    if (!failure.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), failure);
        return;
    }
    settings.setValue(SavePictureFolderKey, QFileInfo(path).absolutePath());
    settings.setValue(SavePictureTypeKey,
                      QLatin1String(formatOfFilter(dialog.selectedNameFilter())->suffix));
}

void Form1::exportForGameEngine() {
    if (mapsMade == 0 || !seedNumber) {
        return;
    }
    auto* dialog = new ExportDialog(*seedNumber, mapsMade, island, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ExportDialog::exported, this, &Form1::showExportNote);
    dialog->open();
}

void Form1::showExportNote(const QString& folder, int files) {
    if (exportNote == nullptr) {
        exportNote = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        exportNote->setObjectName(QStringLiteral("exportNote"));
        exportNote->setAttribute(Qt::WA_ShowWithoutActivating);
        exportNote->setForegroundRole(QPalette::ToolTipText);
        exportNote->setBackgroundRole(QPalette::ToolTipBase);
        exportNote->setAutoFillBackground(true);
        exportNote->setFrameShape(QFrame::Box);
        exportNote->setMargin(6);
        exportNote->setWordWrap(true);
        exportNoteTimer = new QTimer(this);
        exportNoteTimer->setSingleShot(true);
        connect(exportNoteTimer, &QTimer::timeout, exportNote, &QWidget::hide);
    }
    // Every export writes both pictures at least, so the English text has no singular.
    exportNote->setText(tr("%n files written to %1", nullptr, files)
                            .arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath())));
    // Along the bottom of the map, inside it.
    constexpr int Margin = 8;
    const QRect map = Picture1->geometry();
    exportNote->setFixedWidth(map.width() - 2 * Margin);
    exportNote->adjustSize();
    exportNote->move(
        mapToGlobal(QPoint(map.left() + Margin, map.bottom() + 1 - Margin - exportNote->height())));
    exportNote->show();
    exportNoteTimer->start(ExportNoteTime);
}

void Form1::copySeedAndMap() {
    if (mapsMade == 0 || !seedNumber) {
        return;
    }
    QGuiApplication::clipboard()->setText(mapName());
}

void Form1::copyCommandLine() {
    if (mapsMade == 0 || !seedNumber) {
        return;
    }
    QGuiApplication::clipboard()->setText(commandLine(*seedNumber, mapsMade, loadExportChoices()));
}

void Form1::Form_Load() {
    if (seedNumber) {
        maps.restart(*seedNumber);
    } else if (!seededByCaller) {
        seedNumber = clockSeed();
        maps.restart(*seedNumber);
    }
}

void Form1::MakeMap() {
    mapsMade = maps.makeMap(island, *strip, Picture1->surface(), Picture2->surface());
    strip->flush();
    Picture1->pictureChanged();
    Picture2->pictureChanged();
    retranslate();
    updateActions();
    Command5_Click();
}

void Form1::Command1_Click() {
    MakeMap();
}

void Form1::Command2_Click() {
    saveDialog->setFilter(QStringLiteral("*.bmp"));
    // A cancelled dialog saves nothing; writing to whatever name the dialog held
    // before would replace a file the user just declined to choose.
    if (!saveDialog->ShowSave()) {
        return;
    }
    const QString path = withBitmapExtension(saveDialog->FileName());
    // While both views are shown both are written, Picture1 first, so the file ends
    // up holding Picture2.
    for (const MapView* view : {Picture1, Picture2}) {
        if (view->isHidden()) {
            continue;
        }
        const QString failure = writeImageFile(view->surface(), path, ImageFormat::Bmp);
        if (!failure.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), failure);
            return;
        }
    }
}

void Form1::Command3_Click() {
    close();
}

void Form1::Command4_Click() {
    Picture1->hide();
    Picture2->show();
    pictureOnShowChanged();
}

void Form1::Command5_Click() {
    Picture2->hide();
    Picture1->show();
    pictureOnShowChanged();
}

}  // namespace orvalis
