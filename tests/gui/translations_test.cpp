// The window's texts in the language the environment asks for. Qt reads LANG and
// LANGUAGE once per process, so each case starts this program once more with the
// environment set and --print-texts, and reads back what the window says.
#include "ui/translations.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <cstdio>

#include "ui/enlarged_view.h"
#include "ui/form1.h"
#include "ui/map_view.h"
#include "window_test_main.h"

namespace orvalis {
namespace {

constexpr char PrintTexts[] = "--print-texts";

// The tooltips of the buttons from left to right and of the map, the map menu's entries,
// what "Copy seed and map" copies and the enlarged view's title: what the window made
// as the program makes it shows after one map.
QStringList windowTexts() {
    installQtTranslations(QLocale());
    installWindowTranslations(QLocale());
    Form1::Seams seams;
    seams.seed = 12;
    Form1 form(std::move(seams));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QStringList texts;
    for (const char* name : {"Command1", "Command5", "Command4", "Command2", "Command3"}) {
        texts << form.findChild<QPushButton*>(QLatin1String(name))->toolTip();
    }
    texts << form.findChild<MapView*>(QStringLiteral("Picture1"))->toolTip();
    for (const char* name : {"enlargedView", "savePictureAs", "exportForGameEngine",
                             "copySeedAndMap", "copyCommandLine"}) {
        texts << form.findChild<QAction*>(QLatin1String(name))->text();
    }
    form.findChild<QAction*>(QStringLiteral("copySeedAndMap"))->trigger();
    texts << QGuiApplication::clipboard()->text();
    form.findChild<QAction*>(QStringLiteral("enlargedView"))->trigger();
    texts << form.findChild<EnlargedView*>()->windowTitle();
    return texts;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void windowSpeaksTheLanguageOfTheEnvironment_data();
    void windowSpeaksTheLanguageOfTheEnvironment();
    void desktopEntrySpeaksTheWindowsLanguages_data();
    void desktopEntrySpeaksTheWindowsLanguages();
};

void TranslationsTest::windowSpeaksTheLanguageOfTheEnvironment_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");

    const QStringList english{
        "Make a new island map (Ctrl+N)",
        "Show the colour map (Ctrl+1)",
        "Show the black and white map (Ctrl+2)",
        "Save the map on show as a BMP picture (Ctrl+S)",
        "Close the window (Ctrl+Q)",
        "seed 12, map 1",
        "Enlarged view",
        "Save picture as…",
        "Export for a game engine…",
        "Copy seed and map",
        "Copy command line",
        "seed 12, map 1",
        "Orvalis: enlarged view, 2 ×",
    };
    const QStringList french{
        "Créer une nouvelle carte d'île (Ctrl+N)",
        "Afficher la carte en couleurs (Ctrl+1)",
        "Afficher la carte en noir et blanc (Ctrl+2)",
        "Enregistrer la carte affichée en image BMP (Ctrl+S)",
        "Fermer la fenêtre (Ctrl+Q)",
        "graine 12, carte 1",
        "Vue agrandie",
        "Enregistrer l'image sous…",
        "Exporter pour un moteur de jeu…",
        "Copier la graine et la carte",
        "Copier la ligne de commande",
        "graine 12, carte 1",
        "Orvalis : vue agrandie, 2 ×",
    };
    QTest::newRow("English") << "en_GB.UTF-8"
                             << "" << english;
    QTest::newRow("Japanese") << "ja_JP.UTF-8"
                              << "ja"
                              << QStringList{
                                     "新しい島の地図を作る (Ctrl+N)",
                                     "カラー地図を表示する (Ctrl+1)",
                                     "白黒地図を表示する (Ctrl+2)",
                                     "表示中の地図を BMP 画像で保存する (Ctrl+S)",
                                     "ウィンドウを閉じる (Ctrl+Q)",
                                     "シード 12、地図 1",
                                     "拡大表示",
                                     "名前を付けて画像を保存…",
                                     "ゲームエンジン向けに書き出す…",
                                     "シードと地図番号をコピー",
                                     "コマンドラインをコピー",
                                     "シード 12、地図 1",
                                     "Orvalis: 拡大表示、2 倍",
                                 };
    // Qt's own translation names the keys as a German keyboard does.
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "de"
                            << QStringList{
                                   "Neue Inselkarte erstellen (Strg+N)",
                                   "Farbkarte zeigen (Strg+1)",
                                   "Schwarzweißkarte zeigen (Strg+2)",
                                   "Angezeigte Karte als BMP-Bild speichern (Strg+S)",
                                   "Fenster schließen (Strg+Q)",
                                   "Seed 12, Karte 1",
                                   "Vergrößerte Ansicht",
                                   "Bild speichern unter…",
                                   "Für eine Spiel-Engine exportieren…",
                                   "Seed und Karte kopieren",
                                   "Befehlszeile kopieren",
                                   "Seed 12, Karte 1",
                                   "Orvalis: vergrößerte Ansicht, 2 ×",
                               };
    QTest::newRow("French from LANG alone") << "fr_FR.UTF-8"
                                            << "" << french;
    QTest::newRow("LANGUAGE before LANG") << "de_DE.UTF-8"
                                          << "fr:de" << french;
    // English has no translation of its own to find, yet it must win over the German
    // that the user put after it.
    QTest::newRow("English put before German") << "de_DE.UTF-8"
                                               << "en:de" << english;
    QTest::newRow("a language without a translation") << "sw_KE.UTF-8"
                                                      << "sw" << english;
}

void TranslationsTest::windowSpeaksTheLanguageOfTheEnvironment() {
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QStringList, texts);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        environment.remove(QLatin1String(name));
    }
    environment.insert(QStringLiteral("LANG"), lang);
    if (!language.isEmpty()) {
        environment.insert(QStringLiteral("LANGUAGE"), language);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(PrintTexts)});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    const QStringList printed = QString::fromUtf8(child.readAllStandardOutput())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(printed, texts);
}

void TranslationsTest::desktopEntrySpeaksTheWindowsLanguages_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("genericName");
    QTest::addColumn<QString>("comment");

    QTest::newRow("English") << ""
                             << "Island Map Maker"
                             << "Make random island maps and save them as bitmaps";
    QTest::newRow("German") << "[de]"
                            << "Inselkarten-Generator"
                            << "Zufällige Inselkarten erstellen und als Bitmaps speichern";
    QTest::newRow("French") << "[fr]"
                            << "Créateur de cartes d'îles"
                            << "Créer des cartes d'îles au hasard et les enregistrer en images "
                               "bitmap";
    QTest::newRow("Japanese") << "[ja]"
                              << "島の地図メーカー"
                              << "ランダムな島の地図を作り、ビットマップで保存する";
}

// The entry the build writes for the desktop, in the languages of the window.
void TranslationsTest::desktopEntrySpeaksTheWindowsLanguages() {
    QFETCH(QString, language);
    QFETCH(QString, genericName);
    QFETCH(QString, comment);

    QFile file(QStringLiteral(ORVALIS_DESKTOP_ENTRY));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains("Name" + language + "=Orvalis"));
    QVERIFY(lines.contains("GenericName" + language + "=" + genericName));
    QVERIFY(lines.contains("Comment" + language + "=" + comment));
}

}  // namespace orvalis

int main(int argc, char* argv[]) {
    if (argc == 2 && qstrcmp(argv[1], orvalis::PrintTexts) == 0) {
        QApplication application(argc, argv);
        for (const QString& text : orvalis::windowTexts()) {
            std::printf("%s\n", text.toUtf8().constData());
        }
        return 0;
    }
    return orvalis::testing::runWindowTest<orvalis::TranslationsTest>(argc, argv);
}

#include "translations_test.moc"
