#include "vector/geojson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/color_bands.h"
#include "vector/level_rings.h"
#include "vector/river_lines.h"

namespace orvalis {

namespace {

// The text is written directly rather than through a JSON document of values: a map
// has tens of thousands of coordinates, and building and converting a value for each
// took longer than encoding both pictures.

// A multiple of 1/512, exactly: its whole part, then the fraction's decimals, which
// 1953125 = 10^9 / 512 turns into nine digits, without their trailing zeros. At most
// 18 characters for the plane's coordinates.
char* writeCoordinate(char* out, double value) {
    // value * 512 is a whole number, which the conversion keeps as it is.
    const long long steps = static_cast<long long>(value * 512);
    assert(static_cast<double>(steps) == value * 512);
    const long long whole = std::llabs(steps) / 512;
    long long fraction = std::llabs(steps) % 512 * 1953125;
    if (steps < 0) {
        *out++ = '-';
    }
    out = std::to_chars(out, out + 20, whole).ptr;
    if (fraction != 0) {
        *out++ = '.';
        for (long long unit = 100000000; fraction != 0; unit /= 10) {
            *out++ = static_cast<char>('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return out;
}

// The shortest decimal that reads back as the same double.
void appendReal(QByteArray& text, double value) {
    text += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A position, after a comma where asked, with a single append: a map has tens of
// thousands of them.
void appendPosition(QByteArray& text, double x, double y, bool comma = false) {
    char position[64];
    char* end = position;
    if (comma) {
        *end++ = ',';
    }
    *end++ = '[';
    end = writeCoordinate(end, x);
    *end++ = ',';
    end = writeCoordinate(end, y);
    *end++ = ']';
    text.append(position, end - position);
}

// Decimal degrees from ten-millionths of a degree, exactly, without trailing zeros.
char* writeTenMillionths(char* out, long long units) {
    constexpr long long Unit = 10000000;
    const long long whole = std::llabs(units) / Unit;
    long long fraction = std::llabs(units) % Unit;
    if (units < 0) {
        *out++ = '-';
    }
    out = std::to_chars(out, out + 20, whole).ptr;
    if (fraction != 0) {
        *out++ = '.';
        for (long long unit = Unit / 10; fraction != 0; unit /= 10) {
            *out++ = static_cast<char>('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return out;
}

long long tenMillionths(double degrees) {
    return std::llround(degrees * 1e7);
}

// Where the positions go: the plane's own, written exactly, or each point's longitude
// and latitude, to 7 decimals.
class PositionWriter {
public:
    explicit PositionWriter(const WorldPlacement* placement) : placement_(placement) {}

    void appendPosition(QByteArray& text, PlanePoint point, bool comma = false) const {
        if (placement_ == nullptr) {
            orvalis::appendPosition(text, point.x, point.y, comma);
            return;
        }
        char position[64];
        char* end = position;
        if (comma) {
            *end++ = ',';
        }
        *end++ = '[';
        end = writeTenMillionths(end, tenMillionths(point.x));
        *end++ = ',';
        end = writeTenMillionths(end, tenMillionths(point.y));
        *end++ = ']';
        text.append(position, end - position);
    }

    // The points of a line or ring in the file's coordinates.
    std::vector<PlanePoint> placed(std::vector<PlanePoint> points) const {
        if (placement_ != nullptr) {
            placement_->toLonLat(points);
        }
        return points;
    }

    // A ring's positions. Placed on the earth, a ring turns the other way round than
    // in the plane, whose y runs south: it is turned back, so that what it encloses
    // stays on its left and the sign of its area is the plane's.
    void appendRing(QByteArray& text, const Ring& ring) const {
        std::vector<PlanePoint> points = placed(ring);
        if (placement_ != nullptr &&
            (doubleSignedArea(points) > 0) != (doubleSignedArea(ring) > 0)) {
            std::reverse(points.begin(), points.end());
        }
        appendPoints(text, points);
    }

    void appendPoints(QByteArray& text, const std::vector<PlanePoint>& points) const {
        text += '[';
        for (std::size_t i = 0; i < points.size(); ++i) {
            appendPosition(text, points[i], i > 0);
        }
        text += ']';
    }

    // The collection's own members after its number: the plane described, or the
    // place with the grid's extent in degrees, each corner and edge of the grid
    // taken into account, rounded outwards.
    void appendFrame(QByteArray& text) const {
        if (placement_ == nullptr) {
            text +=
                ",\"plane\":{\"unit\":\"cell\",\"origin\":\"the top-left corner of the grid\","
                "\"x\":\"east: the column, from 0 at the left edge to 320 at the right edge\","
                "\"y\":\"south: the row, from 0 at the top edge to 320 at the bottom edge\","
                "\"cellCentre\":\"(column + 0.5, row + 0.5)\",\"width\":320,\"height\":320}"
                ",\"bbox\":[0,0,320,320]";
            return;
        }
        const MapPlace& place = placement_->place;
        const QJsonObject member{
            {"crs", QString::fromStdString(place.crs)},
            {"origin", QJsonArray{place.originX, place.originY}},
            {"originCorner", "the north-west corner of the grid"},
            {"cellSize", place.cellSize},
        };
        text += ",\"place\":" + QJsonDocument(member).toJson(QJsonDocument::Compact);

        std::vector<PlanePoint> edge;
        for (int i = 0; i <= MapSize; ++i) {
            edge.push_back({static_cast<double>(i), 0});
            edge.push_back({static_cast<double>(i), MapSize});
            edge.push_back({0, static_cast<double>(i)});
            edge.push_back({MapSize, static_cast<double>(i)});
        }
        placement_->toLonLat(edge);
        const auto [west, east] = std::minmax_element(
            edge.begin(), edge.end(), [](PlanePoint a, PlanePoint b) { return a.x < b.x; });
        const auto [south, north] = std::minmax_element(
            edge.begin(), edge.end(), [](PlanePoint a, PlanePoint b) { return a.y < b.y; });
        char bbox[128];
        char* end = bbox;
        char separator = '[';
        for (const long long units : {static_cast<long long>(std::floor(west->x * 1e7)),
                                      static_cast<long long>(std::floor(south->y * 1e7)),
                                      static_cast<long long>(std::ceil(east->x * 1e7)),
                                      static_cast<long long>(std::ceil(north->y * 1e7))}) {
            *end++ = separator;
            separator = ',';
            end = writeTenMillionths(end, units);
        }
        *end++ = ']';
        text += ",\"bbox\":";
        text.append(bbox, end - bbox);
    }

private:
    const WorldPlacement* placement_;
};

// A feature's opening up to its coordinates: the kind, the properties after it (their
// text), and the geometry's type.
void openFeature(QByteArray& text, const char* kind, const QByteArray& properties,
                 const char* type) {
    text += ",\n{\"type\":\"Feature\",\"properties\":{\"kind\":\"";
    text += kind;
    text += '"';
    text += properties;
    text += "},\"geometry\":{\"type\":\"";
    text += type;
    text += "\",\"coordinates\":";
}

void closeFeature(QByteArray& text) {
    text += "}}";
}

void appendLand(QByteArray& text, const Grid<float>& heights, const PositionWriter& writer) {
    openFeature(text, "land", ",\"height\":0", "MultiPolygon");
    text += '[';
    bool first = true;
    for (const RegionPolygon& polygon :
         regionPolygons(levelRings(heights, 0.0f, CrossingPlace::Interpolated))) {
        text += first ? "[" : ",[";
        first = false;
        writer.appendRing(text, polygon.outer);
        for (const Ring& hole : polygon.holes) {
            text += ',';
            writer.appendRing(text, hole);
        }
        text += ']';
    }
    text += ']';
    closeFeature(text);
}

void appendContour(QByteArray& text, const Grid<float>& heights, float level,
                   const PositionWriter& writer) {
    QByteArray properties = ",\"height\":";
    appendReal(properties, level);
    openFeature(text, "contour", properties, "MultiLineString");
    text += '[';
    bool first = true;
    for (const Ring& ring : levelRings(heights, level, CrossingPlace::Interpolated)) {
        if (!first) {
            text += ',';
        }
        first = false;
        writer.appendRing(text, ring);
    }
    text += ']';
    closeFeature(text);
}

void appendRiver(QByteArray& text, const RiverLine& line, const PositionWriter& writer) {
    QByteArray properties = ",\"cells\":" + QByteArray::number(line.cells.size()) + ",\"length\":";
    appendReal(properties, riverLength(line));
    openFeature(text, "river", properties, "LineString");
    std::vector<PlanePoint> points;
    points.reserve(line.cells.size());
    for (const GridCell& cell : line.cells) {
        points.push_back({cell.x + 0.5, cell.y + 0.5});
    }
    writer.appendPoints(text, writer.placed(std::move(points)));
    closeFeature(text);
}

}  // namespace

QByteArray encodeGeoJson(const IslandMap& map, bool contours, std::optional<MapNumber> number,
                         const WorldPlacement* placement) {
    const PositionWriter writer(placement);
    QByteArray text;
    text.reserve(1 << 18);
    text += "{\"type\":\"FeatureCollection\"";
    if (number) {
        text += ",\"seed\":" + QByteArray::number(number->seed) +
                ",\"map\":" + QByteArray::number(number->k);
    }
    writer.appendFrame(text);
    text += ",\"features\":[";
    // Every feature starts with a comma; the first one's is taken off below.
    const qsizetype firstFeature = text.size();
    appendLand(text, map.HeightMap, writer);
    if (contours) {
        for (const ColorBand& band : ColorBands) {
            appendContour(text, map.HeightMap, band.floor, writer);
        }
    }
    for (const RiverLine& line : riverLines(map.RiverMap)) {
        appendRiver(text, line, writer);
    }
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (map.PeakMap(x, y)) {
                QByteArray properties = ",\"height\":";
                appendReal(properties, map.HeightMap(x, y));
                openFeature(text, "peak", properties, "Point");
                writer.appendPosition(text, writer.placed({{x + 0.5, y + 0.5}})[0]);
                closeFeature(text);
            }
        }
    }
    text.remove(firstFeature, 1);
    text += "\n]}\n";
    return text;
}

}  // namespace orvalis
