#include "output/height_export.h"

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
#include "process/scarce_memory.h"

namespace orvalis {

namespace {

constexpr std::size_t cellCount(int size) {
    return static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
}

// Where sample i of size falls on the grid: cell + fraction, fraction in [0, 1).
// Worked in whole numbers, so a sample that falls on a cell has fraction exactly 0.
struct Place {
    int cell;
    double fraction;
};

Place placeOf(int i, int size) {
    const long long numerator = static_cast<long long>(i) * (MapSize - 1);
    const long long denominator = size - 1;
    return {static_cast<int>(numerator / denominator),
            static_cast<double>(numerator % denominator) / static_cast<double>(denominator)};
}

// The cell nearest sample i; a sample halfway between two cells takes the second.
int nearestCell(int i, int size) {
    const long long numerator = 2LL * i * (MapSize - 1) + (size - 1);
    return static_cast<int>(numerator / (2LL * (size - 1)));
}

// The Catmull-Rom weights, times two, of the taps before, at, after and two after
// a place's cell.
struct CubicWeights {
    double before, here, next, after;

    explicit CubicWeights(double t) {
        const double t2 = t * t;
        const double t3 = t2 * t;
        before = -t3 + 2 * t2 - t;
        here = 3 * t3 - 5 * t2 + 2;
        next = -3 * t3 + 4 * t2 + t;
        after = t3 - t2;
    }

    double blend(double b, double p0, double p1, double a) const {
        return (before * b + here * p0 + next * p1 + after * a) / 2;
    }
};

// The taps of a place: its cell and the next, and the outer two held at the grid's edge.
struct Taps {
    int before, here, next, after;

    explicit Taps(int cell)
        : before(std::max(cell - 1, 0)),
          here(cell),
          next(std::min(cell + 1, MapSize - 1)),
          after(std::min(cell + 2, MapSize - 1)) {}
};

std::vector<Place> placesOf(int size) {
    std::vector<Place> places(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        places[static_cast<std::size_t>(i)] = placeOf(i, size);
    }
    return places;
}

template <typename Set>
MaskSamples maskOf(int size, const Set& isSet) {
    assert(size >= MinExportSize && size <= MaxExportSize);
    checkAllocation("mask");
    MaskSamples mask{size, std::vector<std::uint8_t>(cellCount(size))};
    std::vector<int> cells(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        cells[static_cast<std::size_t>(i)] = nearestCell(i, size);
    }
    auto out = mask.samples.begin();
    for (const int y : cells) {
        for (const int x : cells) {
            *out++ = isSet(x, y) ? 255 : 0;
        }
    }
    return mask;
}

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
    bytes.resize(headerSize + static_cast<qsizetype>(cellCount(heights.size)) * 4);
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
    checkAllocation("heights");
    QByteArray bytes(static_cast<qsizetype>(cellCount(heights.size)) * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (const float height : heights.samples) {
        qToLittleEndian(heightToPng16(height), out);
        out += 2;
    }
    return bytes;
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
};
static_assert(inEnumOrder(HeightEncoders) && std::size(HeightEncoders) == std::size(HeightFormats),
              "every height format has its encoder, in the order of HeightFormats");

}  // namespace

std::uint16_t heightToPng16(float height) {
    // Exact in a double: a float plus 16, times a power of two. std::round takes
    // halves away from zero, which for the values that survive the clamp is upwards.
    const double scaled = std::round((static_cast<double>(height) + 16) * 2048);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

QByteArray encodeHeightMap(const Grid<float>& heights, HeightFormat format, int pngLevel) {
    // At the grid's own size every sample is exactly its cell.
    return encodeHeightSamples(resampleHeights(heights, MapSize), format, pngLevel);
}

HeightSamples resampleHeights(const Grid<float>& heights, int size) {
    assert(size >= MinExportSize && size <= MaxExportSize);
    checkAllocation("resample");
    const std::size_t side = static_cast<std::size_t>(size);
    const std::vector<Place> places = placesOf(size);

    // Separable: first along each grid row to size columns, then down those columns.
    // The sums stay in double until the one rounding to float at the end. A sample
    // on a cell takes the cell's value as it is, untouched by its neighbours.
    std::vector<double> rows(static_cast<std::size_t>(MapSize) * side);
    std::array<double, MapSize> row{};
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            row[static_cast<std::size_t>(x)] = heights(x, y);
        }
        double* out = rows.data() + static_cast<std::size_t>(y) * side;
        for (std::size_t i = 0; i < side; ++i) {
            const Place place = places[i];
            const Taps taps(place.cell);
            const auto at = [&](int x) { return row[static_cast<std::size_t>(x)]; };
            out[i] = place.fraction == 0 ? at(taps.here)
                                         : CubicWeights(place.fraction)
                                               .blend(at(taps.before), at(taps.here), at(taps.next),
                                                      at(taps.after));
        }
    }

    HeightSamples samples{size, std::vector<float>(cellCount(size))};
    for (std::size_t j = 0; j < side; ++j) {
        const Place place = places[j];
        const Taps taps(place.cell);
        const auto rowAt = [&](int y) { return rows.data() + static_cast<std::size_t>(y) * side; };
        const double* here = rowAt(taps.here);
        float* out = samples.samples.data() + j * side;
        if (place.fraction == 0) {
            for (std::size_t i = 0; i < side; ++i) {
                out[i] = static_cast<float>(here[i]);
            }
            continue;
        }
        const CubicWeights weights(place.fraction);
        const double* before = rowAt(taps.before);
        const double* next = rowAt(taps.next);
        const double* after = rowAt(taps.after);
        for (std::size_t i = 0; i < side; ++i) {
            out[i] = static_cast<float>(weights.blend(before[i], here[i], next[i], after[i]));
        }
    }
    return samples;
}

MaskSamples riverMask(const Grid<bool>& rivers, int size) {
    return maskOf(size, [&](int x, int y) { return rivers(x, y); });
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
