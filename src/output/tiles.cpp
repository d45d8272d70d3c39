#include "output/tiles.h"

#include <QStringList>

namespace orvalis {

QString tilingRefusal(int size, int tiles, const QString& sizeName) {
    assert(size >= MinExportSize && size <= MaxExportSize && tiles >= 1);
    if ((size - 1) % tiles == 0 && size - 1 >= tiles) {
        return {};
    }
    // The sizes that divide are tiles * n + 1 for n >= 1, within the export's range.
    const int below = size - 1 - (size - 1) % tiles + 1;
    const int above = below + tiles;
    QStringList nearest;
    if (below > tiles) {
        nearest += QString::number(below);
    }
    if (above <= MaxExportSize) {
        nearest += QString::number(above);
    }
    return QStringLiteral(
               "%1 %2 does not cut into %3 x %3 tiles that share their edges "
               "(size - 1 must be a multiple of %3); the nearest %4 %5")
        .arg(sizeName)
        .arg(size)
        .arg(tiles)
        .arg(nearest.size() == 1 ? QStringLiteral("size that does is")
                                 : QStringLiteral("sizes that do are"))
        .arg(nearest.join(QStringLiteral(" and ")));
}

TileLayout tileLayout(int size, int tiles) {
    assert(tilingRefusal(size, tiles).isEmpty());
    return {tiles, (size - 1) / tiles + 1};
}

QString tileFileName(const QString& name, int x, int y) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral("_x%1_y%2").arg(x).arg(y);
    return dot < 0 ? name + suffix : name.left(dot) + suffix + name.mid(dot);
}

}  // namespace orvalis
