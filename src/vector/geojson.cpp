#include "vector/geojson.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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

// The shortest decimal that reads back as the same double in scientific notation, with
// a two-digit exponent at least ("1.5e+00"), written into `out` (32 characters).
std::string_view shortestScientific(char* out, double value) {
#if defined(__cpp_lib_to_chars)
    const char* end = std::to_chars(out, out + 32, value, std::chars_format::scientific).ptr;
    return {out, static_cast<std::size_t>(end - out)};
#else
    // A standard library without floating-point to_chars (the WebAssembly build's,
    // whose C locale is the only one): the fewest significant digits that read back
    // as the value. Rounded correctly to that many digits, the decimal is the nearest
    // of them, as the shortest conversion chooses.
    int length = 0;
    for (int digits = 1; digits <= 17; ++digits) {
        length = std::snprintf(out, 32, "%.*e", digits - 1, value);
        if (std::strtod(out, nullptr) == value) {
            break;
        }
    }
    return {out, static_cast<std::size_t>(length)};
#endif
}

// The shortest decimal that reads back as the same double, in the shorter of its
// fixed and its scientific form (fixed where they are as long; a two-digit exponent at
// least), with a large whole number's digits beyond the shortest ones written as
// zeros, and zero without a sign.
void appendReal(std::string& text, double value) {
    if (value == 0) {
        text += '0';
        return;
    }
    char scientific[32];
    const std::string_view written = shortestScientific(scientific, value);
    const std::size_t sign = value < 0 ? 1 : 0;
    const std::size_t e = written.find('e');
    std::string digits;
    for (std::size_t i = sign; i < e; ++i) {
        if (written[i] != '.') {
            digits += written[i];
        }
    }
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+'),
                    written.data() + written.size(), exponent);
    // The number of digits before the decimal point.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    std::string fixed;
    if (point <= 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= count) {
        fixed = digits + std::string(static_cast<std::size_t>(point - count), '0');
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(point)) + '.' +
                digits.substr(static_cast<std::size_t>(point));
    }
    if (sign != 0) {
        text += '-';
    }
    if (fixed.size() <= written.size() - sign) {
        text += fixed;
    } else {
        text.append(written.substr(sign));
    }
}

template <typename Whole>
void appendWhole(std::string& text, Whole value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A number of the place: a whole number up to 2^53 in its digits, as JSON readers keep
// it whole, any other as appendReal writes it.
void appendPlaceNumber(std::string& text, double value) {
    constexpr double Exact = 9007199254740992.0;  // 2^53
    if (value == std::trunc(value) && std::abs(value) <= Exact) {
        appendWhole(text, static_cast<long long>(value));
    } else {
        appendReal(text, value);
    }
}

// A JSON string: quotes, backslashes and control characters escaped, everything else
// as it stands.
void appendString(std::string& text, std::string_view value) {
    static constexpr char Hex[] = "0123456789abcdef";
    text += '"';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    text += "\\u00";
                    text += Hex[byte >> 4];
                    text += Hex[byte & 0xF];
                } else {
                    text += c;
                }
        }
    }
    text += '"';
}

// A position, after a comma where asked, with a single append: a map has tens of
// thousands of them.
void appendPosition(std::string& text, double x, double y, bool comma = false) {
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
    text.append(position, static_cast<std::size_t>(end - position));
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

    void appendPosition(std::string& text, PlanePoint point, bool comma = false) const {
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
        text.append(position, static_cast<std::size_t>(end - position));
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
    void appendRing(std::string& text, const Ring& ring) const {
        std::vector<PlanePoint> points = placed(ring);
        if (placement_ != nullptr &&
            (doubleSignedArea(points) > 0) != (doubleSignedArea(ring) > 0)) {
            std::reverse(points.begin(), points.end());
        }
        appendPoints(text, points);
    }

    void appendPoints(std::string& text, const std::vector<PlanePoint>& points) const {
        text += '[';
        for (std::size_t i = 0; i < points.size(); ++i) {
            appendPosition(text, points[i], i > 0);
        }
        text += ']';
    }

    // The collection's own members after its number: the plane described, or the
    // place with the grid's extent in degrees, each corner and edge of the grid
    // taken into account, rounded outwards.
    void appendFrame(std::string& text) const {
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
        // Its members in the order of their names.
        text += ",\"place\":{\"cellSize\":";
        appendPlaceNumber(text, place.cellSize);
        text += ",\"crs\":";
        appendString(text, place.crs);
        text += ",\"origin\":[";
        appendPlaceNumber(text, place.originX);
        text += ',';
        appendPlaceNumber(text, place.originY);
        text += "],\"originCorner\":\"the north-west corner of the grid\"}";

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
        text.append(bbox, static_cast<std::size_t>(end - bbox));
    }

private:
    const WorldPlacement* placement_;
};

// A feature's opening up to its coordinates: the kind, the properties after it (their
// text), and the geometry's type.
void openFeature(std::string& text, const char* kind, const std::string& properties,
                 const char* type) {
    text += ",\n{\"type\":\"Feature\",\"properties\":{\"kind\":\"";
    text += kind;
    text += '"';
    text += properties;
    text += "},\"geometry\":{\"type\":\"";
    text += type;
    text += "\",\"coordinates\":";
}

void closeFeature(std::string& text) {
    text += "}}";
}

void appendLand(std::string& text, const Grid<float>& heights, const PositionWriter& writer) {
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

void appendContour(std::string& text, const Grid<float>& heights, float level,
                   const PositionWriter& writer) {
    std::string properties = ",\"height\":";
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

void appendRiver(std::string& text, const RiverLine& line, const PositionWriter& writer) {
    std::string properties = ",\"cells\":";
    appendWhole(properties, line.cells.size());
    properties += ",\"length\":";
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

std::string encodeGeoJson(const IslandMap& map, bool contours, std::optional<MapNumber> number,
                          const WorldPlacement* placement) {
    const PositionWriter writer(placement);
    std::string text;
    text.reserve(1 << 18);
    text += "{\"type\":\"FeatureCollection\"";
    if (number) {
        text += ",\"seed\":";
        appendWhole(text, number->seed);
        text += ",\"map\":";
        appendWhole(text, number->k);
    }
    writer.appendFrame(text);
    text += ",\"features\":[";
    // Every feature starts with a comma; the first one's is taken off below.
    const std::size_t firstFeature = text.size();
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
                std::string properties = ",\"height\":";
                appendReal(properties, map.HeightMap(x, y));
                openFeature(text, "peak", properties, "Point");
                writer.appendPosition(text, writer.placed({{x + 0.5, y + 0.5}})[0]);
                closeFeature(text);
            }
        }
    }
    text.erase(firstFeature, 1);
    text += "\n]}\n";
    return text;
}

}  // namespace orvalis
