#pragma once

#include <QString>

#include "platform/surface.h"

namespace orvalis {

enum class ImageFormat {
    Bmp,  // 24 bits per pixel, BITMAPINFOHEADER, bottom-up rows
    Png,
};

// Writes the picture to path, creating the file or replacing the one there. The
// write is atomic: on failure no partial file is left and a file already at the path
// is kept as it was. Returns an empty string on success, otherwise a message in plain
// words that names the path and the reason.
QString writeImageFile(const Surface& surface, const QString& path, ImageFormat format);

}  // namespace orvalis
