#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvalis {

// How the tool and the window read their arguments and speak about them, so that both
// keep every byte and echo nothing that a terminal would act on.

// The arguments of main(), every byte kept (see nameFromBytes), the program first.
QStringList argumentsFrom(int argc, const char* const* argv);

// Prints "<program>: <message>" as one line on stderr, control characters and bytes
// that are not UTF-8 shown escaped (see printable).
void printErrorLine(const char* program, const QString& message);

// Where one of these options, each taking a value, was given more than once, the
// problem in words: a second value would silently win over the first, and which one
// was meant is unknown.
std::optional<QString> givenMoreThanOnce(const QCommandLineParser& parser,
                                         const std::vector<QCommandLineOption>& valueOptions);

}  // namespace orvalis
