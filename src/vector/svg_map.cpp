#include "vector/svg_map.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/color_bands.h"
#include "vector/level_rings.h"
#include "vector/river_lines.h"

namespace orvalis {

namespace {

// The drawn area of the monochrome map: the two outermost rows and columns of cells
// on each side keep the background.
constexpr int DrawnFirst = 2;
constexpr int DrawnEnd = MapSize - 2;  // 318, the right and bottom edge of cell 317

// Every coordinate here is a whole or half number of cells, which this writes exactly
// and without a general conversion of doubles to text, which would take most of the
// drawing's time.
char* writeNumber(char* out, double value) {
    // value * 2 is a whole number, which the conversion keeps as it is.
    const long halves = static_cast<long>(value * 2);
    assert(halves == value * 2);
    if (halves < 0) {
        *out++ = '-';
    }
    out = std::to_chars(out, out + 16, std::labs(halves) / 2).ptr;
    if (halves % 2 != 0) {
        *out++ = '.';
        *out++ = '5';
    }
    return out;
}

void appendPoint(QByteArray& text, char command, double x, double y) {
    char point[48];
    char* end = point;
    *end++ = command;
    end = writeNumber(end, x);
    *end++ = ' ';
    end = writeNumber(end, y);
    text.append(point, end - point);
}

QByteArray colorText(Color color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red(), color.green(), color.blue());
    return QByteArray(text, 7);
}

// The rings as closed subpaths, without the points that lie on a straight line
// between their neighbours (most of a halfway ring runs along cell edges).
QByteArray ringPath(const std::vector<Ring>& rings) {
    QByteArray d;
    for (const Ring& ring : rings) {
        const std::size_t count = ring.size() - 1;  // the last point is the first
        bool first = true;
        PlanePoint before = ring[count - 1];
        for (std::size_t i = 0; i < count; ++i) {
            const PlanePoint here = ring[i];
            const PlanePoint after = ring[i + 1];  // ring[count] is ring[0]
            const double turn =
                (here.x - before.x) * (after.y - here.y) - (here.y - before.y) * (after.x - here.x);
            before = here;
            if (turn == 0) {
                continue;
            }
            appendPoint(d, first ? 'M' : 'L', here.x, here.y);
            first = false;
        }
        if (!first) {
            d += 'Z';
        }
    }
    return d;
}

// One path per river line, as the GeoJSON has them, so that an editor can pick each.
QByteArray riverPaths(const std::vector<RiverLine>& lines) {
    QByteArray paths;
    for (const RiverLine& line : lines) {
        QByteArray d;
        char command = 'M';
        for (const GridCell& cell : line.cells) {
            appendPoint(d, command, cell.x + 0.5, cell.y + 0.5);
            command = 'L';
        }
        paths += "<path d=\"" + d + "\"/>\n";
    }
    return paths;
}

// The water that the land's rings enclose: every hole, with the islands inside holes
// as holes of their own. The holes wind one way and those islands' rings the other, so
// under the nonzero rule an islet in a lake is left out and a pond on it is filled.
std::vector<Ring> lakeRings(const std::vector<Ring>& landRings) {
    std::vector<Ring> holes;
    std::vector<const Ring*> outers;
    for (const Ring& ring : landRings) {
        if (doubleSignedArea(ring) < 0) {
            holes.push_back(ring);
        } else {
            outers.push_back(&ring);
        }
    }
    std::vector<Ring> lakes = holes;
    for (const Ring* outer : outers) {
        // Rings never touch, so any point of one tells which side of another it is on.
        const PlanePoint point = outer->front();
        if (std::any_of(holes.begin(), holes.end(),
                        [&](const Ring& hole) { return ringContains(hole, point); })) {
            lakes.push_back(*outer);
        }
    }
    return lakes;
}

QByteArray svgHead(int scale, std::optional<MapNumber> number, const char* picture) {
    const QByteArray size = QByteArray::number(MapSize * scale);
    QByteArray title = "Orvalis island";
    if (number) {
        title +=
            ", seed " + QByteArray::number(number->seed) + ", map " + QByteArray::number(number->k);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           size + "\" height=\"" + size + "\" viewBox=\"0 0 320 320\">\n<title>" + title + ": " +
           picture + "</title>\n";
}

// River lines one cell wide: square ends cover the end cells whole, and mitred joins
// fill the outer corner of a right-angled turn, as the cells there are filled; sharper
// turns are bevelled rather than drawn out into spikes.
QByteArray riverStroke(Color color) {
    return "fill=\"none\" stroke=\"" + colorText(color) +
           "\" stroke-width=\"1\" stroke-linecap=\"square\" stroke-miterlimit=\"1.5\"";
}

bool river(const IslandMap& map, int x, int y) {
    return map.RiverMap(x, y);
}

// Whether a peak stands at any of the marker places of cell (x, y).
bool inPeakMarker(const IslandMap& map, int x, int y) {
    static constexpr int Places[9][2] = {{0, 0},  {1, 0}, {-1, 0}, {0, 1}, {2, 0},
                                         {-2, 0}, {1, 1}, {-1, 1}, {0, 2}};
    for (const auto& place : Places) {
        if (map.PeakMap(x + place[0], y + place[1])) {
            return true;
        }
    }
    return false;
}

}  // namespace

QByteArray encodeMonoSvg(const IslandMap& map, Color background, int scale,
                         std::optional<MapNumber> number) {
    const std::vector<Ring> landRings = levelRings(map.HeightMap, 0.0f, CrossingPlace::Halfway);
    const QByteArray land = ringPath(landRings);

    // Land cells of the drawn area enclosed by river cells and inside no marker, as
    // the raster map has them, one square each.
    QByteArray enclosed;
    for (int y = DrawnFirst; y < DrawnEnd; ++y) {
        for (int x = DrawnFirst; x < DrawnEnd; ++x) {
            if (map.HeightMap(x, y) > 0 && river(map, x + 1, y) && river(map, x - 1, y) &&
                river(map, x, y + 1) && river(map, x, y - 1) && !inPeakMarker(map, x, y)) {
                appendPoint(enclosed, 'M', x, y);
                enclosed += "h1v1h-1Z";
            }
        }
    }

    // Each marker is a triangle with its apex on the top of the peak's column, two rows
    // above the peak, and its base on the bottom of the peak's row, six cells wide:
    // its sides run halfway along the marker's steps, and its area is the marker's 9.
    QByteArray peaks;
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (map.PeakMap(x, y)) {
                QByteArray d;
                appendPoint(d, 'M', x + 0.5, y - 2);
                appendPoint(d, 'L', x + 3.5, y + 1);
                appendPoint(d, 'L', x - 2.5, y + 1);
                peaks += "<path d=\"" + d + "Z\"/>\n";
            }
        }
    }

    QByteArray svg = svgHead(scale, number, "monochrome map");
    svg += "<defs>\n";
    svg +=
        "<clipPath id=\"drawn\"><rect x=\"2\" y=\"2\" width=\"316\" height=\"316\"/></clipPath>\n";
    svg += "<clipPath id=\"on-land\"><use xlink:href=\"#shore\"/></clipPath>\n</defs>\n";
    svg += "<rect width=\"320\" height=\"320\" fill=\"" + colorText(background) + "\"/>\n";
    svg += "<g clip-path=\"url(#drawn)\">\n";
    // Beneath the land, whose holes show them, in the sea's colour.
    svg += "<g id=\"lakes\">\n<path d=\"" + ringPath(lakeRings(landRings)) + "\" fill=\"" +
           colorText(background) + "\"/>\n</g>\n";
    // A band two cells wide along the shore, whose landward half the land then covers.
    svg += "<g id=\"land\" fill=\"" + colorText(colors::MonoLand) + "\">\n";
    svg += "<use xlink:href=\"#shore\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    svg += "<path id=\"shore\" d=\"" + land + "\"/>\n</g>\n";
    svg += "<g clip-path=\"url(#on-land)\">\n";
    svg += "<g id=\"rivers\">\n<g " + riverStroke(colors::MonoInk) + ">\n" +
           riverPaths(riverLines(map.RiverMap)) + "</g>\n";
    svg += "<path id=\"between-rivers\" d=\"" + enclosed + "\" fill=\"" +
           colorText(colors::MonoEnclosed) + "\"/>\n</g>\n";
    svg += "<g id=\"peaks\" fill=\"" + colorText(colors::MonoInk) + "\">\n" + peaks + "</g>\n";
    svg += "</g>\n</g>\n</svg>\n";
    return svg;
}

QByteArray encodeColorSvg(const IslandMap& map, int scale, std::optional<MapNumber> number) {
    QByteArray svg = svgHead(scale, number, "colour map");
    svg += "<rect width=\"320\" height=\"320\" fill=\"" + colorText(BelowEveryBand) + "\"/>\n";
    // The bands below height 0 are the sea, the band above it the land, and the bands
    // above those its contours. The lakes go beneath the shallows, in the colour they
    // cover, so that the drawing is the same whatever their depth.
    QByteArray lakes;
    QByteArray sea;
    QByteArray land;
    QByteArray contours;
    for (const ColorBand& band : ColorBands) {
        const std::vector<Ring> rings =
            levelRings(map.HeightMap, band.floor, CrossingPlace::Halfway);
        const QByteArray path =
            "<path d=\"" + ringPath(rings) + "\" fill=\"" + colorText(band.color) + "\"/>\n";
        if (band.floor < 0) {
            sea += path;
        } else if (band.floor == 0) {
            land += path;
            lakes += "<path d=\"" + ringPath(lakeRings(rings)) + "\" fill=\"" +
                     colorText(BelowEveryBand) + "\"/>\n";
        } else {
            contours += path;
        }
    }
    svg += "<g id=\"lakes\">\n" + lakes + "</g>\n<g id=\"sea\">\n" + sea +
           "</g>\n<g id=\"land\">\n" + land + "</g>\n<g id=\"contours\">\n" + contours + "</g>\n";
    svg += "<g id=\"rivers\">\n<g " + riverStroke(colors::River) + ">\n" +
           riverPaths(riverLines(map.RiverMap)) + "</g>\n";
    // The cells inside a wide river, which lines through the centres need not cover
    // whole where they turn.
    QByteArray inner;
    for (int y = 1; y < MapSize - 1; ++y) {
        for (int x = 1; x < MapSize - 1; ++x) {
            if (river(map, x, y) && river(map, x + 1, y) && river(map, x - 1, y) &&
                river(map, x, y + 1) && river(map, x, y - 1)) {
                appendPoint(inner, 'M', x, y);
                inner += "h1v1h-1Z";
            }
        }
    }
    svg += "<path id=\"wide-rivers\" d=\"" + inner + "\" fill=\"" + colorText(colors::River) +
           "\"/>\n</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace orvalis
