// orvalis: the window. With --seed N it makes the same islands as orvalis-cli --seed N,
// click after click; without it the clock seeds it, as it always has.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <optional>

#include <csignal>

#include "platform/random_source.h"
#include "platform/whole_number.h"
#include "process/command_line.h"
#include "ui/deferred_interrupts.h"
#include "ui/form1.h"
#include "ui/graphical_session.h"
#include "ui/icon.h"
#include "ui/translations.h"

namespace {

constexpr int UsageError = 2;

// One line, with what the arguments held escaped as the tool escapes it.
void printError(const QString& message) {
    orvalis::printErrorLine("orvalis", message);
}

std::optional<std::uint32_t> seedOf(const QString& text) {
    const auto value = orvalis::wholeNumber(text.toStdString(), 0, orvalis::MaxSeed);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

struct Arguments {
    // Set where the program should end at once with this status.
    std::optional<int> exitStatus;
    std::optional<std::uint32_t> seed;
};

// Reads the arguments. The first reading, before there is a display, answers --help and
// --version and turns down a bad seed, so those work on a machine without one; options
// it does not know may be Qt's own (-platform, -style), which the application takes
// off the list, so only the second reading, of what is left, turns them down.
Arguments readArguments(const QStringList& arguments, bool beforeDisplay) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Makes random island maps in a window. The same seed makes the same islands, click "
        "after click, as orvalis-cli --seed N: the island of the k-th click is the tool's map "
        "k. The seed is printed on stdout at start, and the map's tooltip names the seed and "
        "the map number.");
    const QCommandLineOption seedOption(
        "seed",
        QStringLiteral("Seed of the random source, a whole number from 0 to %1. Default: taken "
                       "from the clock.")
            .arg(orvalis::MaxSeed),
        "N");
    parser.addOption(seedOption);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    Arguments read;
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(helpOption)) {
        // The usage line names the program, not the path it was started by.
        QString help = parser.helpText();
        const QString started = QStringLiteral("Usage: ") + arguments.value(0);
        if (help.startsWith(started)) {
            help.replace(0, started.size(), QStringLiteral("Usage: orvalis"));
        }
        std::fputs(qPrintable(help), stdout);
        read.exitStatus = 0;
        return read;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt prints its own options beside the program's and ends the process.
        parser.process(arguments);
    }
    if (parser.isSet(versionOption)) {
        std::printf("orvalis %s\n", ORVALIS_VERSION);
        read.exitStatus = 0;
        return read;
    }
    // Before the display only an unknown option may be let through, as it may be Qt's.
    if (!parsed && (!beforeDisplay || parser.unknownOptionNames().isEmpty())) {
        printError(parser.errorText());
        read.exitStatus = UsageError;
        return read;
    }
    if (const auto problem = orvalis::givenMoreThanOnce(parser, {seedOption})) {
        printError(*problem);
        read.exitStatus = UsageError;
        return read;
    }
    if (parser.isSet(seedOption)) {
        const QString text = parser.value(seedOption);
        read.seed = seedOf(text);
        if (!read.seed) {
            printError(QStringLiteral("--seed must be a whole number from 0 to %1, not '%2'")
                           .arg(orvalis::MaxSeed)
                           .arg(text));
            read.exitStatus = UsageError;
            return read;
        }
    }
    if (!beforeDisplay && !parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
        read.exitStatus = UsageError;
    }
    return read;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A save past the file size limit then fails with EFBIG and a warning, instead of
    // ending the program with the map unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    {
        // The arguments are read as bytes, as the tool reads them: Qt's own list
        // decodes them as text and shows a byte that is not UTF-8 as U+FFFD.
        const QCoreApplication beforeDisplay(argc, argv);
        const Arguments early = readArguments(orvalis::argumentsFrom(argc, argv), true);
        if (early.exitStatus) {
            return *early.exitStatus;
        }
    }

    // The application takes its own options (-platform, -style) off argv.
    std::optional<orvalis::GraphicalSessionGuard> noDisplay(std::in_place);
    QApplication application(argc, argv);
    const Arguments arguments = readArguments(orvalis::argumentsFrom(argc, argv), false);
    if (arguments.exitStatus) {
        // A usage error is one line, the program's own.
        noDisplay->forgetHeldMessages();
        return *arguments.exitStatus;
    }
    noDisplay.reset();
    orvalis::deferInterruptsToEventLoop(&application);
    QApplication::setApplicationName(QStringLiteral("Orvalis"));
    // Lets the desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvalis.Orvalis"));
    QApplication::setWindowIcon(orvalis::orvalisIcon());
    orvalis::installQtTranslations(QLocale());
    orvalis::installWindowTranslations(QLocale());

    orvalis::Form1::Seams seams;
    seams.seed = arguments.seed;
    orvalis::Form1 window(std::move(seams));
    // The seed, clock's or given, so that any island on show can be made again.
    std::printf("seed %u\n", *window.seed());
    std::fflush(stdout);
    window.show();
    return QApplication::exec();
}
