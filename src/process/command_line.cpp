#include "process/command_line.h"

#include <QByteArray>

#include <cstdio>

#include "process/byte_names.h"
#include "process/printable.h"

namespace orvalis {

QStringList argumentsFrom(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments += nameFromBytes(QByteArray(argv[i]));
    }
    return arguments;
}

void printErrorLine(const char* program, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", program, printable(message).toLocal8Bit().constData());
    std::fflush(stderr);
}

std::optional<QString> givenMoreThanOnce(const QCommandLineParser& parser,
                                         const std::vector<QCommandLineOption>& valueOptions) {
    for (const QCommandLineOption& option : valueOptions) {
        if (parser.values(option).size() > 1) {
            return QStringLiteral("--%1 is given more than once; give it once")
                .arg(option.names().constLast());
        }
    }
    return std::nullopt;
}

}  // namespace orvalis
