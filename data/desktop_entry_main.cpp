// Writes the desktop entry from its template with the window's translations:
// orvalis_desktop_entry TEMPLATE OUTPUT
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

#include "ui/desktop_entry.h"

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvalis_desktop_entry TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile source(QFile::decodeName(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orvalis_desktop_entry: cannot read %s: %s\n", argv[1],
                     qPrintable(source.errorString()));
        return 1;
    }
    const QByteArray entry = orvalis::desktopEntry(source.readAll());
    if (entry.isEmpty()) {
        std::fprintf(stderr, "orvalis_desktop_entry: %s names a key without a text\n", argv[1]);
        return 1;
    }
    QSaveFile output(QFile::decodeName(argv[2]));
    if (!output.open(QIODevice::WriteOnly) || output.write(entry) != entry.size() ||
        !output.commit()) {
        std::fprintf(stderr, "orvalis_desktop_entry: cannot write %s: %s\n", argv[2],
                     qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
