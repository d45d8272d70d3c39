#include "output/image_file.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "output/encoded_image.h"
#include "output/output_folder.h"
#include "platform/bitmap_file.h"
#include "process/printable.h"
#include "platform/scarce_memory.h"

namespace orvalis {

namespace {

// The size of a 24-bit BMP file of the image: the headers, then rows padded to four
// bytes. Anything shorter was cut off.
qsizetype bmpFileSize(const QImage& image) {
    constexpr qsizetype HeaderBytes = 14 + 40;
    const qsizetype rowBytes = (qsizetype{image.width()} * 3 + 3) / 4 * 4;
    return HeaderBytes + rowBytes * image.height();
}

// The picture as a palette image, its colours in the order in which they first appear
// row by row, so the same picture always gives the same palette. Qt's PNG writer writes
// a palette image of depth 1 at one bit a pixel and any other at eight bits, so two
// colours or fewer go into a 1-bit image. Empty when the picture holds more than 256
// colours.
QImage paletteImage(const Surface& surface) {
    constexpr int MaxColors = 256;
    std::uint32_t palette[MaxColors];
    const std::uint32_t* pixel = surface.pixels().data();
    palette[0] = pixel[0];
    int colorCount = 1;
    // A colour's index is looked up by a hash of the colour and checked against the
    // palette, so the common case is one multiply and two loads without a branch that
    // fails; a miss searches the palette and adds the colour if it is new. Two colours
    // that share a slot only make each other miss.
    constexpr int SlotBits = 10;
    std::uint8_t indexInSlot[1 << SlotBits] = {};
    const auto slotOf = [](std::uint32_t value) {
        return (value * 0x9E3779B1u) >> (32 - SlotBits);
    };
    QImage indices =
        checkedImage(QImage(Surface::Width, Surface::Height, QImage::Format_Indexed8), "picture");
    for (int y = 0; y < Surface::Height; ++y) {
        uchar* line = indices.scanLine(y);
        for (int x = 0; x < Surface::Width; ++x) {
            const std::uint32_t value = *pixel++;
            const std::uint32_t slot = slotOf(value);
            std::uint8_t index = indexInSlot[slot];
            if (palette[index] != value) [[unlikely]] {
                const int found =
                    static_cast<int>(std::find(palette, palette + colorCount, value) - palette);
                if (found == colorCount) {
                    if (colorCount == MaxColors) {
                        return {};
                    }
                    palette[colorCount++] = value;
                }
                index = static_cast<std::uint8_t>(found);
                indexInSlot[slot] = index;
            }
            line[x] = index;
        }
    }

    QList<QRgb> colorTable;
    for (int i = 0; i < colorCount; ++i) {
        const Color color{palette[i]};
        colorTable.push_back(qRgb(color.red(), color.green(), color.blue()));
    }
    if (colorCount > 2) {
        indices.setColorTable(colorTable);
        return withDotsPerMeter(indices);
    }
    // Format_Mono holds the first pixel of a byte in its highest bit.
    QImage bits =
        checkedImage(QImage(Surface::Width, Surface::Height, QImage::Format_Mono), "picture");
    for (int y = 0; y < Surface::Height; ++y) {
        const uchar* from = indices.constScanLine(y);
        uchar* to = bits.scanLine(y);
        for (int x = 0; x < Surface::Width; x += 8) {
            uchar byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                byte = static_cast<uchar>(byte << 1 | from[x + bit]);
            }
            to[x / 8] = byte;
        }
    }
    bits.setColorTable(colorTable);
    return withDotsPerMeter(bits);
}

}  // namespace

// Qt's BMP writer emits 24 bits per pixel with a 40-byte BITMAPINFOHEADER for a
// 32-bit image without alpha, and the PNG writer emits 8-bit RGB for it.
QImage rgbImage(const Surface& surface) {
    QImage image =
        checkedImage(QImage(Surface::Width, Surface::Height, QImage::Format_RGB32), "picture");
    for (int y = 0; y < Surface::Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Surface::Width; ++x) {
            const Color color = surface.pixel(x, y);
            line[x] = qRgb(color.red(), color.green(), color.blue());
        }
    }
    return withDotsPerMeter(image);
}

QImage pictureImage(const Surface& surface, ImageFormat format) {
    if (format == ImageFormat::Bmp) {
        return rgbImage(surface);
    }
    const QImage palette = paletteImage(surface);
    return palette.isNull() ? rgbImage(surface) : palette;
}

QByteArray encodePictureImage(const QImage& image, ImageFormat format, int pngLevel) {
    if (format == ImageFormat::Png) {
        return encodeImage(image, "png", pngLevel);
    }
    QByteArray bytes = encodeImage(image, "bmp");
    if (bytes.size() != bmpFileSize(image)) {
        throw std::bad_alloc();
    }
    return bytes;
}

QByteArray encodePicture(const Surface& surface, ImageFormat format, int pngLevel) {
    if (format == ImageFormat::Bmp) {
        checkAllocation("picture");
        // The core's encoder, which the page's save uses too; it gives the bytes that
        // Qt's BMP writer gives for pictureImage().
        const std::vector<std::uint8_t> bitmap = encodeBitmap(surface);
        return QByteArray(reinterpret_cast<const char*>(bitmap.data()),
                          static_cast<qsizetype>(bitmap.size()));
    }
    return encodePictureImage(pictureImage(surface, format), format, pngLevel);
}

namespace {

// Writes what `encode` makes to path; where it cannot make the bytes, nothing.
template <typename Encode>
QString encodeAndWrite(const QString& path, const Encode& encode) {
    QByteArray bytes;
    try {
        bytes = encode();
    } catch (const std::exception& error) {
        return cannotMake(path, error);
    }
    return writeFileSafely(path, bytes);
}

}  // namespace

QString cannotMake(const QString& path, const std::exception& error) {
    const QString reason = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                               ? QStringLiteral("not enough memory")
                               : QString::fromLocal8Bit(error.what());
    return QStringLiteral("cannot make %1: %2").arg(printable(path), reason);
}

QString writeImageFile(const Surface& surface, const QString& path, ImageFormat format) {
    return encodeAndWrite(path, [&] { return encodePicture(surface, format); });
}

}  // namespace orvalis
