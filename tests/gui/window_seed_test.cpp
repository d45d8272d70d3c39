// The window's seed and language: the real program started with its arguments, and the
// window made as the program makes it, checked against the tool's files.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <signal.h>

#include <cstdint>
#include <memory>

#include "support/tool_process.h"
#include "ui/common_dialog1.h"
#include "ui/form1.h"
#include "ui/map_view.h"
#include "ui/translations.h"
#include "window_test_main.h"

namespace orvalis {
namespace {

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the window program to its end, with or without the test's display; `setting`
// adds to the environment after the display is taken away, "NAME=value" each, and
// `unset` takes variables out of it.
Run runToEnd(const QString& program, const QStringList& arguments, bool withDisplay = true,
             const QStringList& setting = {}, const QStringList& unset = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    for (const QString& variable : setting) {
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    }
    for (const QString& variable : unset) {
        environment.remove(variable);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
    }
    return run;
}

// The window made as `orvalis --seed N` makes it, shown on screen.
std::unique_ptr<Form1> windowWithSeed(std::uint32_t seed) {
    Form1::Seams seams;
    seams.seed = seed;
    auto form = std::make_unique<Form1>(std::move(seams));
    form->show();
    return form;
}

void clickMakeMap(Form1& form) {
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
}

QImage onScreen(Form1& form) {
    return form.screen()
        ->grabWindow(form.winId(), 0, 0, 320, 320)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The save dialog's button texts, read while it is open, then the dialog is cancelled.
// It is modal and runs its own loop, so only a timer reaches it.
struct DialogButtons {
    QString accept;
    QString cancel;
};

DialogButtons saveDialogButtons() {
    QWidget owner;
    CommonDialog1 dialog(&owner);
    dialog.setFilter(QStringLiteral("*.bmp"));
    DialogButtons seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) {
            return;
        }
        const auto* box = shown->findChild<QDialogButtonBox*>();
        if (box != nullptr && box->button(QDialogButtonBox::Cancel) != nullptr) {
            const auto* save = box->button(QDialogButtonBox::Save) != nullptr
                                   ? box->button(QDialogButtonBox::Save)
                                   : box->button(QDialogButtonBox::Open);
            seen.accept = save != nullptr ? save->text() : QString();
            seen.cancel = box->button(QDialogButtonBox::Cancel)->text();
        }
        shown->reject();
        timer.stop();
    });
    timer.start(10);
    dialog.ShowSave();
    return seen;
}

}  // namespace

class WindowSeedTest : public QObject {
    Q_OBJECT

private slots:
    void argumentsThatEndAtOnce_data();
    void argumentsThatEndAtOnce();
    void startPrintsTheSeed_data();
    void startPrintsTheSeed();
    void interruptsStillEndTheProgram_data();
    void interruptsStillEndTheProgram();
    void oneClickShowsTheToolsFirstMap_data();
    void oneClickShowsTheToolsFirstMap();
    void tooltipNamesTheSeedAndTheMap();
    void saveDialogSpeaksTheLocale_data();
    void saveDialogSpeaksTheLocale();
    void saveDialogSpeaksTheLanguageOfLang();
    void withoutADisplayItSaysSoInOneLine_data();
    void withoutADisplayItSaysSoInOneLine();
};

void WindowSeedTest::argumentsThatEndAtOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("unset");

    const QString none;
    const QStringList noneUnset;
    QTest::newRow("help, without a display")
        << QStringList{"--help"} << false << 0 << "^Usage: orvalis \\[options\\]\n.*--seed <N>"
        << "^$" << noneUnset;
    QTest::newRow("version, without a display")
        << QStringList{"--version"} << false << 0
        << QStringLiteral("^orvalis %1\n$").arg(ORVALIS_VERSION) << "^$" << noneUnset;
    QTest::newRow("seed not a number")
        << QStringList{"--seed", "seven"} << false << 2 << "^$"
        << "^orvalis: --seed must be a whole number from 0 to 4294967295, not 'seven'\n$"
        << noneUnset;
    QTest::newRow("seed too large")
        << QStringList{"--seed=4294967296"} << false << 2 << "^$"
        << "^orvalis: --seed must be a whole number from 0 to 4294967295, not '4294967296'\n$"
        << noneUnset;
    QTest::newRow("seed with a sign") << QStringList{"--seed", "+5"} << false << 2 << "^$"
                                      << "^orvalis: --seed must be" << noneUnset;
    QTest::newRow("seed without its value")
        << QStringList{"--seed"} << false << 2 << "^$"
        << "^orvalis: Missing value after '--seed'.\n$" << noneUnset;
    QTest::newRow("unknown option") << QStringList{"--sead", "5"} << true << 2 << "^$"
                                    << "orvalis: Unknown option 'sead'.\n$" << noneUnset;
    QTest::newRow("stray argument") << QStringList{"5"} << true << 2 << "^$"
                                    << "orvalis: unexpected argument '5'\n$" << noneUnset;
    // Qt remarks on a missing runtime folder as it opens the display; a usage error is
    // still the program's one line.
    QTest::newRow("unknown option, no runtime folder")
        << QStringList{"--bogus"} << true << 2 << "^$"
        << "^orvalis: Unknown option 'bogus'.\n$" << QStringList{"XDG_RUNTIME_DIR"};
}

void WindowSeedTest::argumentsThatEndAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, withDisplay);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, unset);

    const Run run = runToEnd(QStringLiteral(ORVALIS_WINDOW), arguments, withDisplay, {}, unset);
    QCOMPARE(run.status, status);
    const QRegularExpression::PatternOption dotAll = QRegularExpression::DotMatchesEverythingOption;
    QVERIFY2(QRegularExpression(out, dotAll).match(QString::fromLocal8Bit(run.out)).hasMatch(),
             run.out.constData());
    // Qt may warn about the test machine's own set-up first; the program's line ends it.
    QVERIFY2(QRegularExpression(err, dotAll).match(QString::fromLocal8Bit(run.err)).hasMatch(),
             run.err.constData());
}

void WindowSeedTest::startPrintsTheSeed_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");

    QTest::newRow("given") << QStringList{"--seed", "4294967295"} << "^seed 4294967295\n$";
    QTest::newRow("Qt's own options beside it")
        << QStringList{"-platform", "offscreen", "--seed=0"} << "^seed 0\n$";
    QTest::newRow("from the clock") << QStringList{} << "^seed [0-9]+\n$";
}

void WindowSeedTest::startPrintsTheSeed() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    QProcess process;
    process.start(QStringLiteral(ORVALIS_WINDOW), arguments);
    QVERIFY(process.waitForStarted());
    // The window stays open until closed, so the line is read while it runs.
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
    }
    process.kill();
    process.waitForFinished();
    QVERIFY2(QRegularExpression(line).match(QString::fromLocal8Bit(out)).hasMatch(),
             out.constData());
}

void WindowSeedTest::interruptsStillEndTheProgram_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The window holds these signals only until its event loop is free, then ends by them.
void WindowSeedTest::interruptsStillEndTheProgram() {
    QFETCH(int, signal);

    QProcess process;
    process.start(QStringLiteral(ORVALIS_WINDOW), {QStringLiteral("--seed"), QStringLiteral("1")});
    QVERIFY(process.waitForStarted());
    // The seed line comes once the window is made, and with it the handlers.
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
    }
    QVERIFY(out.startsWith("seed 1"));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
}

void WindowSeedTest::oneClickShowsTheToolsFirstMap_data() {
    QTest::addColumn<std::uint32_t>("seed");

    QTest::newRow("seed 0") << std::uint32_t{0};
    QTest::newRow("seed 31337") << std::uint32_t{31337};
    QTest::newRow("seed 4294967295") << std::uint32_t{4294967295u};
}

void WindowSeedTest::oneClickShowsTheToolsFirstMap() {
    QFETCH(std::uint32_t, seed);

    QTemporaryDir dir;
    const testing::Result tool =
        testing::runTool(QStringList{"--seed", QString::number(seed), "--format", "png", "--quiet",
                                     "--out", dir.path()},
                         {});
    QVERIFY2(tool.status == 0, tool.err.constData());
    const QImage toolsMap =
        QImage(dir.filePath(QStringLiteral("island-%1-0001-color.png").arg(seed)))
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(toolsMap.size(), QSize(320, 320));

    const auto form = windowWithSeed(seed);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->seed(), std::optional<std::uint32_t>(seed));
    clickMakeMap(*form);
    // The view repaints on the next pass of the event loop.
    QTRY_COMPARE(onScreen(*form), toolsMap);
}

void WindowSeedTest::tooltipNamesTheSeedAndTheMap() {
    const auto form = windowWithSeed(12);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* colour = form->findChild<MapView*>(QStringLiteral("Picture1"));
    auto* mono = form->findChild<MapView*>(QStringLiteral("Picture2"));
    QCOMPARE(colour->toolTip(), QString());
    for (const int k : {1, 2, 3}) {
        clickMakeMap(*form);
        const QString expected = QStringLiteral("seed 12, map %1").arg(k);
        QCOMPARE(colour->toolTip(), expected);
        QCOMPARE(mono->toolTip(), expected);
    }
}

void WindowSeedTest::saveDialogSpeaksTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QString>("cancel");

    QTest::newRow("German") << "de_DE" << true << "S&peichern"
                            << "Abbrechen";
    QTest::newRow("French") << "fr_FR" << true << "&Enregistrer"
                            << "Annuler";
    QTest::newRow("Brazilian Portuguese, its own file") << "pt_BR" << true << "&Salvar"
                                                        << "Cancelar";
    // Qt has no Swahili, so the dialog keeps its English.
    QTest::newRow("no translation") << "sw_KE" << false << "&Save"
                                    << "Cancel";
}

void WindowSeedTest::saveDialogSpeaksTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, accept);
    QFETCH(QString, cancel);

    const std::unique_ptr<QTranslator> translator(installQtTranslations(QLocale(locale)));
    QCOMPARE(translator != nullptr, translated);
    const DialogButtons buttons = saveDialogButtons();
    QCOMPARE(buttons.accept, accept);
    QCOMPARE(buttons.cancel, cancel);
}

// As the program does it: the locale the environment gives. ctest runs this case once
// more with LANG=de_DE.UTF-8 (gui.window_seed.german).
void WindowSeedTest::saveDialogSpeaksTheLanguageOfLang() {
    if (!qEnvironmentVariable("LANG").startsWith(QLatin1String("de_DE"))) {
        QSKIP("needs LANG=de_DE.UTF-8");
    }
    const std::unique_ptr<QTranslator> translator(installQtTranslations(QLocale()));
    QVERIFY(translator != nullptr);
    const DialogButtons buttons = saveDialogButtons();
    QCOMPARE(buttons.accept, QStringLiteral("S&peichern"));
    QCOMPARE(buttons.cancel, QStringLiteral("Abbrechen"));
}

void WindowSeedTest::withoutADisplayItSaysSoInOneLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("setting");

    QTest::newRow("no display named") << QStringList{} << QStringList{};
    QTest::newRow("no display, with a seed") << QStringList{"--seed", "5"} << QStringList{};
    // Qt would first say it cannot reach the display, then abort.
    QTest::newRow("a display that is not there") << QStringList{} << QStringList{"DISPLAY=:4711"};
    QTest::newRow("a platform Qt does not have")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=nosuchplatform"};
}

void WindowSeedTest::withoutADisplayItSaysSoInOneLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, setting);

    const Run run = runToEnd(QStringLiteral(ORVALIS_WINDOW), arguments, false, setting);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray("orvalis: cannot open a window: it needs a graphical session "
                                 "(xvfb-run orvalis runs it headless)\n"));
}

}  // namespace orvalis

ORVALIS_WINDOW_TEST_MAIN(orvalis::WindowSeedTest)
#include "window_seed_test.moc"
