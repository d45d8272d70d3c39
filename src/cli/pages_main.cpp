// Fills a template with what the tool's table of options says: the bash completion
// (`completion`) or the man page's include file with its examples (`man`), so that
// both say exactly what the tool takes.
// Run as: orvalis_cli_pages completion|man <template> <output>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

#include "cli/options.h"

int main(int argc, char* argv[]) {
    const bool completion = argc == 4 && std::strcmp(argv[1], "completion") == 0;
    const bool man = argc == 4 && std::strcmp(argv[1], "man") == 0;
    if (!completion && !man) {
        std::fputs("usage: orvalis_cli_pages completion|man <template> <output>\n", stderr);
        return 2;
    }
    QFile in(QFile::decodeName(argv[2]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orvalis_cli_pages: cannot read %s\n", argv[2]);
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    const QByteArray filled =
        (completion ? orvalis::completionScript(text) : orvalis::manPageInclude(text)).toUtf8();
    QFile out(QFile::decodeName(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(filled) != filled.size() || !out.flush()) {
        std::fprintf(stderr, "orvalis_cli_pages: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
