// orvalis-cli: makes maps without a window, for many maps at once, for maps made
// again from their seed, and for heightmaps to take into a game engine.
#include <QCoreApplication>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <variant>

#include "cli/batch.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "process/command_line.h"

namespace {

// Qt's own warnings, such as QImage's when memory runs out, would be a second line
// beside the tool's: every result they concern is checked and reported in the tool's
// words. Critical and fatal messages still go to stderr.
void dropQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        orvalis::printError(message);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(dropQtWarnings);
    // Interrupts are recorded from the start, so that the run can stop between files.
    orvalis::catchInterrupts();
    // A write past the file size limit then fails with EFBIG, and a write to a closed
    // pipe with EPIPE, each reported as one line, instead of the signal ending the
    // process with a file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // Qt sees only the program's name: it would decode the arguments as text and lose
    // the bytes of a folder name that is not UTF-8.
    static int qtArgc = 1;
    static char qtName[] = "orvalis-cli";
    static char* qtArgv[] = {qtName, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName("orvalis-cli");
    QCoreApplication::setApplicationVersion(ORVALIS_VERSION);

    const orvalis::ParseResult result = orvalis::parseArguments(orvalis::argumentsFrom(argc, argv));
    if (const auto* problem = std::get_if<orvalis::UsageProblem>(&result)) {
        orvalis::printUsageError(problem->message);
        return orvalis::UsageError;
    }
    if (const auto* print = std::get_if<orvalis::PrintText>(&result)) {
        std::fputs(print->text.toLocal8Bit().constData(), stdout);
        return orvalis::flushOutput() ? 0 : orvalis::WriteError;
    }
    return orvalis::runBatch(std::get<orvalis::Settings>(result));
}
