#include "ui/form1.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>

#include "island/make_map.h"
#include "output/image_file.h"
#include "ui/common_dialog1.h"
#include "ui/icon.h"
#include "ui/map_view.h"
#include "ui/progress_strip.h"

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

}  // namespace

Form1::Form1(QWidget* parent) : Form1(Seams{}, parent) {}

Form1::Form1(Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      randomSource(std::move(seams.random)),
      seededByCaller(randomSource != nullptr),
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

    if (!saveDialog) {
        saveDialog = std::make_unique<CommonDialog1>(this);
    }
    if (!randomSource) {
        randomSource = std::make_unique<RandomSource>();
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

void Form1::Form_Load() {
    if (seedNumber) {
        randomSource->seed(*seedNumber);
    } else if (!seededByCaller) {
        seedNumber = randomSource->seedFromClock();
    }
}

void Form1::MakeMap() {
    orvalis::MakeMap(island, *randomSource, *strip, Picture1->surface(), Picture2->surface());
    strip->flush();
    Picture1->pictureChanged();
    Picture2->pictureChanged();
    // The seed and the map number are all it takes to make the island on show again
    // with orvalis-cli --seed N --first k.
    ++mapsMade;
    const QString made = seedNumber
                             ? QStringLiteral("seed %1, map %2").arg(*seedNumber).arg(mapsMade)
                             : QStringLiteral("map %1").arg(mapsMade);
    Picture1->setToolTip(made);
    Picture2->setToolTip(made);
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
}

void Form1::Command5_Click() {
    Picture2->hide();
    Picture1->show();
}

}  // namespace orvalis
