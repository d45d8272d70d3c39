#include "vector/geojson.h"

#include <QLocale>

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

void appendRing(QByteArray& text, const Ring& ring) {
    text += '[';
    for (std::size_t i = 0; i < ring.size(); ++i) {
        appendPosition(text, ring[i].x, ring[i].y, i > 0);
    }
    text += ']';
}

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

void appendLand(QByteArray& text, const Grid<float>& heights) {
    openFeature(text, "land", ",\"height\":0", "MultiPolygon");
    text += '[';
    bool first = true;
    for (const RegionPolygon& polygon :
         regionPolygons(levelRings(heights, 0.0f, CrossingPlace::Interpolated))) {
        text += first ? "[" : ",[";
        first = false;
        appendRing(text, polygon.outer);
        for (const Ring& hole : polygon.holes) {
            text += ',';
            appendRing(text, hole);
        }
        text += ']';
    }
    text += ']';
    closeFeature(text);
}

void appendContour(QByteArray& text, const Grid<float>& heights, float level) {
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
        appendRing(text, ring);
    }
    text += ']';
    closeFeature(text);
}

void appendRiver(QByteArray& text, const RiverLine& line) {
    double length = 0;
    for (std::size_t i = 1; i < line.cells.size(); ++i) {
        const GridCell& cell = line.cells[i];
        const GridCell& before = line.cells[i - 1];
        const bool diagonal = cell.x != before.x && cell.y != before.y;
        length += cell == before ? 0.0 : diagonal ? std::sqrt(2.0) : 1.0;
    }
    QByteArray properties = ",\"cells\":" + QByteArray::number(line.cells.size()) + ",\"length\":";
    appendReal(properties, length);
    openFeature(text, "river", properties, "LineString");
    text += '[';
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
        appendPosition(text, line.cells[i].x + 0.5, line.cells[i].y + 0.5, i > 0);
    }
    text += ']';
    closeFeature(text);
}

}  // namespace

QByteArray encodeGeoJson(const IslandMap& map, bool contours, std::optional<MapNumber> number) {
    QByteArray text;
    text.reserve(1 << 18);
    text += "{\"type\":\"FeatureCollection\"";
    if (number) {
        text += ",\"seed\":" + QByteArray::number(number->seed) +
                ",\"map\":" + QByteArray::number(number->k);
    }
    text +=
        ",\"plane\":{\"unit\":\"cell\",\"origin\":\"the top-left corner of the grid\","
        "\"x\":\"east: the column, from 0 at the left edge to 320 at the right edge\","
        "\"y\":\"south: the row, from 0 at the top edge to 320 at the bottom edge\","
        "\"cellCentre\":\"(column + 0.5, row + 0.5)\",\"width\":320,\"height\":320}"
        ",\"bbox\":[0,0,320,320],\"features\":[";
    // Every feature starts with a comma; the first one's is taken off below.
    const qsizetype firstFeature = text.size();
    appendLand(text, map.HeightMap);
    if (contours) {
        for (const ColorBand& band : ColorBands) {
            appendContour(text, map.HeightMap, band.floor);
        }
    }
    for (const RiverLine& line : riverLines(map.RiverMap)) {
        appendRiver(text, line);
    }
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (map.PeakMap(x, y)) {
                QByteArray properties = ",\"height\":";
                appendReal(properties, map.HeightMap(x, y));
                openFeature(text, "peak", properties, "Point");
                appendPosition(text, x + 0.5, y + 0.5);
                closeFeature(text);
            }
        }
    }
    text.remove(firstFeature, 1);
    text += "\n]}\n";
    return text;
}

}  // namespace orvalis
