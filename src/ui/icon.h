#pragma once

#include <QIcon>

namespace orvalis {

// The program's icon, 32 x 32 pixels: an island in the sea under a sky with clouds.
QIcon orvalisIcon();

}  // namespace orvalis
