#include "vector/geojson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLatin1String>

#include <cmath>

#include "vector/color_bands.h"
#include "vector/level_rings.h"
#include "vector/river_lines.h"

namespace orvalis {

namespace {

QJsonArray position(double x, double y) {
    return QJsonArray{x, y};
}

QJsonArray ringCoordinates(const Ring& ring) {
    QJsonArray points;
    for (const PlanePoint& p : ring) {
        points.append(position(p.x, p.y));
    }
    return points;
}

QJsonObject feature(const char* kind, QJsonObject properties, const char* type,
                    const QJsonArray& coordinates) {
    properties.insert("kind", QLatin1String(kind));
    return QJsonObject{
        {"type", "Feature"},
        {"properties", properties},
        {"geometry", QJsonObject{{"type", QLatin1String(type)}, {"coordinates", coordinates}}},
    };
}

QJsonObject landFeature(const Grid<float>& heights) {
    QJsonArray polygons;
    for (const RegionPolygon& polygon :
         regionPolygons(levelRings(heights, 0.0f, CrossingPlace::Interpolated))) {
        QJsonArray rings{ringCoordinates(polygon.outer)};
        for (const Ring& hole : polygon.holes) {
            rings.append(ringCoordinates(hole));
        }
        polygons.append(rings);
    }
    return feature("land", QJsonObject{{"height", 0}}, "MultiPolygon", polygons);
}

QJsonObject contourFeature(const Grid<float>& heights, float level) {
    QJsonArray lines;
    for (const Ring& ring : levelRings(heights, level, CrossingPlace::Interpolated)) {
        lines.append(ringCoordinates(ring));
    }
    return feature("contour", QJsonObject{{"height", static_cast<double>(level)}},
                   "MultiLineString", lines);
}

QJsonObject riverFeature(const RiverLine& line) {
    QJsonArray points;
    double length = 0;
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
        const GridCell& cell = line.cells[i];
        points.append(position(cell.x + 0.5, cell.y + 0.5));
        if (i > 0) {
            const GridCell& before = line.cells[i - 1];
            const bool diagonal = cell.x != before.x && cell.y != before.y;
            const bool still = cell == before;
            length += still ? 0.0 : diagonal ? std::sqrt(2.0) : 1.0;
        }
    }
    return feature(
        "river", QJsonObject{{"cells", static_cast<qint64>(line.cells.size())}, {"length", length}},
        "LineString", points);
}

}  // namespace

QByteArray encodeGeoJson(const IslandMap& map, bool contours, const QJsonObject& extra) {
    QJsonArray features{landFeature(map.HeightMap)};
    if (contours) {
        for (const ColorBand& band : ColorBands) {
            features.append(contourFeature(map.HeightMap, band.floor));
        }
    }
    for (const RiverLine& line : riverLines(map.RiverMap)) {
        features.append(riverFeature(line));
    }
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (map.PeakMap(x, y)) {
                features.append(feature(
                    "peak", QJsonObject{{"height", static_cast<double>(map.HeightMap(x, y))}},
                    "Point", position(x + 0.5, y + 0.5)));
            }
        }
    }

    QJsonObject collection = extra;
    collection.insert("type", "FeatureCollection");
    collection.insert("bbox", QJsonArray{0, 0, MapSize, MapSize});
    collection.insert(
        "plane", QJsonObject{
                     {"unit", "cell"},
                     {"origin", "the top-left corner of the grid"},
                     {"x", "east: the column, from 0 at the left edge to 320 at the right edge"},
                     {"y", "south: the row, from 0 at the top edge to 320 at the bottom edge"},
                     {"cellCentre", "(column + 0.5, row + 0.5)"},
                     {"width", MapSize},
                     {"height", MapSize},
                 });
    collection.insert("features", features);
    return QJsonDocument(collection).toJson(QJsonDocument::Compact);
}

}  // namespace orvalis
