// A checked place's projection, the same with GDAL or without it.

#include <stdexcept>
#include <utility>

#include "geo/map_projection.h"

namespace orvalis {

MapProjection projectionOf(const std::optional<MapPlace>& place) {
    auto made = MapProjection::make(place);
    if (auto* problem = std::get_if<PlaceProblem>(&made)) {
        throw std::runtime_error(problem->reason.toStdString());
    }
    return std::move(std::get<MapProjection>(made));
}

}  // namespace orvalis
