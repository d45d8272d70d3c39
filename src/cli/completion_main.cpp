// Writes the tool's bash completion from its template and the table of options, so
// that the completion offers exactly the options and values the tool takes.
// Run as: orvalis_completion <template> <output>
#include <QFile>
#include <QString>

#include <cstdio>

#include "cli/options.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: orvalis_completion <template> <output>\n", stderr);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orvalis_completion: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray script = orvalis::completionScript(QString::fromUtf8(in.readAll())).toUtf8();
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(script) != script.size() || !out.flush()) {
        std::fprintf(stderr, "orvalis_completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
