#pragma once

#include <QByteArray>
#include <QImage>

#include "platform/bitmap_file.h"
#include "platform/scarce_memory.h"

namespace orvalis {

// The image as it is, or std::bad_alloc where it is null or the environment names the
// place (platform/scarce_memory.h): QImage gives a null image where memory runs out,
// where Qt's containers throw, so each place that makes one checks it.
inline QImage checkedImage(QImage image, const char* place) {
    if (image.isNull() || allocationFailsAt(place)) {
        throw std::bad_alloc();
    }
    return image;
}

// The image with DotsPerMeter on both axes: QImage would otherwise carry whatever
// default the platform gives.
QImage withDotsPerMeter(QImage image);

// The image as the bytes of a file in Qt's format ("bmp", "png"), encoded in memory so
// that the file write sees every byte; pngLevel is zlib's level, or -1 for Qt's own.
// Throws std::bad_alloc where memory runs out.
QByteArray encodeImage(const QImage& image, const char* format, int pngLevel = -1);

}  // namespace orvalis
