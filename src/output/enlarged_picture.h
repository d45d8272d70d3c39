#pragma once

#include <QByteArray>

#include "output/image_file.h"
#include "platform/limits.h"
#include "platform/surface.h"

namespace orvalis {

// The picture enlarged scale times, every pixel a scale x scale block of its colour,
// as the bytes of a file in the given format; at scale 1 exactly encodePicture's bytes.
// Whole blocks keep the map's hard edges, which a printer's own smoothing of a small
// picture would blur.
QByteArray encodeEnlargedPicture(const Surface& surface, ImageFormat format, int scale);

}  // namespace orvalis
