#include "ui/icon.h"

#include <QPixmap>

// The icon's source image, compiled in. Read from a file or a resource, the first
// image would make Qt look through its image-format plugins, which costs a start
// about a millisecond; Qt reads an XPM held in memory itself.
#include "orvalis.xpm"

namespace orvalis {

QIcon orvalisIcon() {
    return QIcon(QPixmap(orvalis_icon));
}

}  // namespace orvalis
