// Writes the package's stubs from their template, with Map.save()'s keywords made from
// the table of the map's files, so that the stubs take exactly what save() takes.
// Run as: orvalis_python_stub <template> <output>
#include <QFile>
#include <QString>

#include <cstdio>

#include "save_keywords.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: orvalis_python_stub <template> <output>\n", stderr);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orvalis_python_stub: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray filled = orvalis::stubFrom(QString::fromUtf8(in.readAll())).toUtf8();
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(filled) != filled.size() || !out.flush()) {
        std::fprintf(stderr, "orvalis_python_stub: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
