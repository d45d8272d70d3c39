#include "output/height_export.h"

#include "geo/geotiff.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include "output/encoded_image.h"
#include "output/image_file.h"
#include "platform/scarce_memory.h"

namespace orvalis {

namespace {

QImage greyImage(int size, QImage::Format format) {
    return withDotsPerMeter(checkedImage(QImage(size, size, format), "grey"));
}

// What an encoder is given beside the heights.
struct HeightEncoding {
    int pngLevel;
    const std::function<bool()>& stopRequested;
};

QByteArray portableFloatMap(const HeightSamples& heights, const HeightEncoding&) {
    checkAllocation("heights");
    QByteArray bytes = QStringLiteral("Pf\n%1 %1\n-1.0\n").arg(heights.size).toLatin1();
    const qsizetype headerSize = bytes.size();
    bytes.resize(headerSize + static_cast<qsizetype>(heights.samples.size()) * 4);
    char* out = bytes.data() + headerSize;
    // The format stores the bottom row first.
    for (int j = heights.size - 1; j >= 0; --j) {
        for (int i = 0; i < heights.size; ++i) {
            qToLittleEndian(std::bit_cast<quint32>(heights.at(i, j)), out);
            out += 4;
        }
    }
    return bytes;
}

QByteArray png16(const HeightSamples& heights, const HeightEncoding& encoding) {
    QImage image = greyImage(heights.size, QImage::Format_Grayscale16);
    for (int j = 0; j < heights.size; ++j) {
        auto* line = reinterpret_cast<quint16*>(image.scanLine(j));
        for (int i = 0; i < heights.size; ++i) {
            line[i] = heightToPng16(heights.at(i, j));
        }
    }
    return encodeImage(image, "png", encoding.pngLevel);
}

QByteArray raw16(const HeightSamples& heights, const HeightEncoding&) {
    const std::vector<std::uint8_t> bytes = raw16Bytes(heights);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// OpenEXR writes through this stream into memory, so the file write sees every byte
// at once. The library seeks back to fill in the table of line offsets.
class MemoryStream final : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memory") {}

    void write(const char c[], int n) override {
        const qsizetype end = position + n;
        if (end > bytes.size()) {
            bytes.resize(end);
        }
        std::memcpy(bytes.data() + position, c, static_cast<std::size_t>(n));
        position = end;
    }
    uint64_t tellp() override { return static_cast<uint64_t>(position); }
    void seekp(uint64_t pos) override { position = static_cast<qsizetype>(pos); }

    QByteArray bytes;

private:
    qsizetype position = 0;
};

// One float32 channel named "Y", which readers take as a grey image, rows from the
// top down, ZIP-compressed (lossless, 16 lines a block). No thread pool: the tool
// encodes several maps at once on threads of its own.
QByteArray openExr(const HeightSamples& heights, const HeightEncoding& encoding) {
    const std::function<bool()>& stopRequested = encoding.stopRequested;
    checkAllocation("exr");
    Imf::Header header(heights.size, heights.size);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.lineOrder() = Imf::INCREASING_Y;
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));

    Imf::FrameBuffer frame;
    // The library's slice takes a writable pointer but only reads from it here.
    auto* base = reinterpret_cast<char*>(const_cast<float*>(heights.samples.data()));
    frame.insert("Y", Imf::Slice(Imf::FLOAT, base, sizeof(float),
                                 sizeof(float) * static_cast<std::size_t>(heights.size)));

    // A few blocks of lines at a time, so that a stop asked for is seen within a small
    // part of a second even at the largest size. The blocks are compressed as they
    // fill, so the bytes are the same as from one call.
    constexpr int LinesAtOnce = 256;
    MemoryStream stream;
    {
        Imf::OutputFile file(stream, header, 0);
        file.setFrameBuffer(frame);
        for (int written = 0; written < heights.size;) {
            if (stopRequested && stopRequested()) {
                return {};
            }
            const int lines = std::min(LinesAtOnce, heights.size - written);
            file.writePixels(lines);
            written += lines;
        }
    }
    return stream.bytes;
}

// Without the export's place (encodeTerrainFiles gives the GeoTIFF its own), the heights
// in the plane's local CRS, whole.
QByteArray geoTiffInThePlane(const HeightSamples& heights, const HeightEncoding&) {
    return encodeGeoTiff({heights.samples, heights.size, heights.size}, projectionOf(std::nullopt));
}

// Each height format's encoder, in the order of HeightFormats.
struct HeightEncoder {
    HeightFormat format;
    QByteArray (*encode)(const HeightSamples&, const HeightEncoding&);
};
constexpr HeightEncoder HeightEncoders[] = {
    {HeightFormat::Pfm, portableFloatMap},
    {HeightFormat::Png16, png16},
    {HeightFormat::R16, raw16},
    {HeightFormat::Exr, openExr},
    {HeightFormat::Tif, geoTiffInThePlane},
};
static_assert(inEnumOrder(HeightEncoders) && std::size(HeightEncoders) == std::size(HeightFormats),
              "every height format has its encoder, in the order of HeightFormats");

}  // namespace

QByteArray encodeHeightMap(const Grid<float>& heights, HeightFormat format, int pngLevel) {
    // At the grid's own size every sample is exactly its cell.
    return encodeHeightSamples(resampleHeights(heights, MapSize), format, pngLevel);
}

QByteArray encodeHeightSamples(const HeightSamples& heights, HeightFormat format, int pngLevel,
                               const std::function<bool()>& stopRequested) {
    return HeightEncoders[static_cast<std::size_t>(format)].encode(
        heights, HeightEncoding{pngLevel, stopRequested});
}

QByteArray encodeMask(const MaskSamples& mask) {
    QImage image = greyImage(mask.size, QImage::Format_Grayscale8);
    for (int j = 0; j < mask.size; ++j) {
        std::memcpy(image.scanLine(j), &mask.at(0, j), static_cast<std::size_t>(mask.size));
    }
    // Long runs of two values, as in the pictures.
    return encodeImage(image, "png", PicturePngLevel);
}

}  // namespace orvalis
