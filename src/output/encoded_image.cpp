#include "output/encoded_image.h"

#include <QBuffer>
#include <QImageWriter>

#include <new>

#include "platform/scarce_memory.h"

namespace orvalis {

QImage withDotsPerMeter(QImage image) {
    image.setDotsPerMeterX(static_cast<int>(DotsPerMeter));
    image.setDotsPerMeterY(static_cast<int>(DotsPerMeter));
    return image;
}

QByteArray encodeImage(const QImage& image, const char* format, int pngLevel) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (pngLevel >= 0) {
        // Qt's PNG writer takes its compression on a scale of 0 to 100 and hands zlib
        // level * 9 / 91 of it, so a level is given as its smallest value on that scale.
        writer.setCompression((pngLevel * 91 + 8) / 9);
    }
    // A valid image fails to encode only where memory runs out, which may show as no
    // bytes at all.
    if (!writer.write(image) || bytes.isEmpty() || allocationFailsAt("encode")) {
        throw std::bad_alloc();
    }
    return bytes;
}

}  // namespace orvalis
