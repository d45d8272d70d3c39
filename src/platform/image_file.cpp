#include "platform/image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>

namespace orvalis {

namespace {

// 96 dots per inch, the usual value in a Windows bitmap. Set explicitly: QImage would
// otherwise carry whatever default the platform gives, and the same picture must give
// the same bytes everywhere.
constexpr int DotsPerMeter = 3780;

QString failure(const QString& path, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

// The whole file goes into a QSaveFile, which writes a temporary file beside the
// target and renames it over the target only once every byte is on disk. The direct
// write fallback stays off, so a target that cannot be replaced atomically fails
// rather than being overwritten in place.
//
// The trap: when the disk fills or the file size limit is reached, a short write sets
// no error, and commit() then renames the truncated file into place and reports
// success; a buffered write even hides the short count until commit() flushes. So the
// file is unbuffered, every byte is accounted for here, and the write of what is left
// is retried, which gives the system's own reason for the shortfall.
QString saveAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failure(path, file.errorString());
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.error() == QFileDevice::NoError
                                       ? QStringLiteral("the file could not be written in full")
                                       : file.errorString();
            file.cancelWriting();
            return failure(path, reason);
        }
        done += written;
    }
    if (!file.commit()) {
        return failure(path, file.errorString());
    }
    return {};
}

// The image is encoded in memory first, so that the file write above sees every byte.
QString writeImage(const QImage& image, const QString& path, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        return failure(path, writer.errorString());
    }
    return saveAtomically(path, bytes);
}

// Qt's BMP writer emits 24 bits per pixel with a 40-byte BITMAPINFOHEADER for a
// 32-bit image without alpha, and the PNG writer emits 8-bit RGB for it.
QImage toImage(const Surface& surface) {
    QImage image(Surface::Width, Surface::Height, QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMeter);
    image.setDotsPerMeterY(DotsPerMeter);
    for (int y = 0; y < Surface::Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Surface::Width; ++x) {
            const Color color = surface.pixel(x, y);
            line[x] = qRgb(color.red(), color.green(), color.blue());
        }
    }
    return image;
}

QByteArray portableFloatMap(const Grid<float>& heights) {
    QByteArray bytes = QByteArrayLiteral("Pf\n320 320\n-1.0\n");
    const qsizetype headerSize = bytes.size();
    bytes.resize(headerSize + qsizetype{MapSize} * MapSize * 4);
    char* out = bytes.data() + headerSize;
    // The format stores the bottom row first.
    for (int y = MapSize - 1; y >= 0; --y) {
        for (int x = 0; x < MapSize; ++x) {
            qToLittleEndian(std::bit_cast<quint32>(heights(x, y)), out);
            out += 4;
        }
    }
    return bytes;
}

QImage png16Image(const Grid<float>& heights) {
    QImage image(MapSize, MapSize, QImage::Format_Grayscale16);
    image.setDotsPerMeterX(DotsPerMeter);
    image.setDotsPerMeterY(DotsPerMeter);
    for (int y = 0; y < MapSize; ++y) {
        auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < MapSize; ++x) {
            line[x] = heightToPng16(heights(x, y));
        }
    }
    return image;
}

}  // namespace

QString writeImageFile(const Surface& surface, const QString& path, ImageFormat format) {
    return writeImage(toImage(surface), path, format == ImageFormat::Bmp ? "bmp" : "png");
}

std::uint16_t heightToPng16(float height) {
    // Exact in a double: a float plus 16, times a power of two. std::round takes
    // halves away from zero, which for the values that survive the clamp is upwards.
    const double scaled = std::round((static_cast<double>(height) + 16) * 2048);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

QString writeHeightMap(const Grid<float>& heights, const QString& path, HeightFormat format) {
    if (format == HeightFormat::Png16) {
        return writeImage(png16Image(heights), path, "png");
    }
    return saveAtomically(path, portableFloatMap(heights));
}

}  // namespace orvalis
