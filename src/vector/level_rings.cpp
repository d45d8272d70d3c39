#include "vector/level_rings.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/thread_buffers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalis {

namespace {

// The squares' corners run over the grid's cells and one ring of cells outside it on
// every side, which count as not above the level: subscripts -1 to MapSize.
constexpr int Side = MapSize + 2;   // corners along a line, 322
constexpr int Lines = MapSize + 1;  // lines between two corners along a line, 321

// A line between two horizontally neighbouring centres (x, y) and (x + 1, y), x from
// -1 to 319 and y from -1 to 320, and one between vertically neighbouring centres
// (x, y) and (x, y + 1), x from -1 to 320 and y from -1 to 319.
constexpr int HorizontalLines = Lines * Side;
constexpr int horizontalLine(int x, int y) {
    return (y + 1) * Lines + (x + 1);
}
constexpr int verticalLine(int x, int y) {
    return HorizontalLines + (y + 1) * Side + (x + 1);
}

// Where the crossing lies along a line: this many 256ths of the way from the centre
// above the level to the other one.
constexpr int Steps = 256;

class LevelField {
public:
    LevelField(const Grid<float>& heights, float level, CrossingPlace place)
        : heights_(heights),
          level_(level),
          place_(place),
          above_(std::size_t{Side} * Side + sizeof(std::uint64_t)) {
        // A column at a time, 16 cells to a vector where SSE2 is there. A NaN is above
        // no level either way.
        for (int x = 0; x < MapSize; ++x) {
            const float* column = heights.cells().data() + Grid<float>::index(x, 0);
            std::uint8_t* marks = above_.data() + at(x, 0);
#if defined(__SSE2__)
            static_assert(MapSize % 16 == 0);
            const __m128 floor = _mm_set1_ps(level);
            const auto above = [&](int y) {
                return _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(column + y), floor));
            };
            for (int y = 0; y < MapSize; y += 16) {
                const __m128i low = _mm_packs_epi32(above(y), above(y + 4));
                const __m128i high = _mm_packs_epi32(above(y + 8), above(y + 12));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + y),
                                 _mm_and_si128(_mm_packs_epi16(low, high), _mm_set1_epi8(1)));
            }
#else
            for (int y = 0; y < MapSize; ++y) {
                marks[y] = column[y] > level ? 1 : 0;
            }
#endif
        }
    }

    bool above(int x, int y) const {
        return above_[at(x, y)] != 0;
    }
    // 1 or 0 for each corner of column x from y = -1, and a few zeros past the last
    // column.
    const std::uint8_t* column(int x) const {
        return above_.data() + at(x, -1);
    }
    float level() const {
        return level_;
    }
    double height(int x, int y) const {
        return heights_(x, y);
    }

    // The crossing on the line from centre (x0, y0) to its neighbour (x1, y1), one of
    // them above the level and the other not.
    PlanePoint crossing(int x0, int y0, int x1, int y1) const {
        if (!above(x0, y0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double fraction = static_cast<double>(steps(x0, y0, x1, y1)) / Steps;
        return {x0 + 0.5 + fraction * (x1 - x0), y0 + 0.5 + fraction * (y1 - y0)};
    }

private:
    // Column by column, as the grid.
    static std::size_t at(int x, int y) {
        return static_cast<std::size_t>(x + 1) * Side + static_cast<std::size_t>(y + 1);
    }

    // The 256ths from the centre above, (x0, y0), towards (x1, y1).
    int steps(int x0, int y0, int x1, int y1) const {
        if (place_ == CrossingPlace::Halfway || !Grid<float>::contains(x0, y0) ||
            !Grid<float>::contains(x1, y1)) {
            return Steps / 2;
        }
        const double high = heights_(x0, y0);
        const double low = heights_(x1, y1);
        // high > level >= low, so the fraction lies in (0, 1].
        const double fraction = (high - level_) / (high - low);
        const long rounded = std::lround(fraction * Steps);
        return static_cast<int>(std::clamp(rounded, 1L, long{Steps - 1}));
    }

    const Grid<float>& heights_;
    float level_;
    CrossingPlace place_;
    std::vector<std::uint8_t> above_;
};

}  // namespace

std::vector<Ring> levelRings(const Grid<float>& heights, float level, CrossingPlace place) {
    const LevelField field(heights, level, place);

    // For every line that a ring crosses, the next line of the same ring. Each square
    // has its boundary walked top left, top right, bottom right, bottom left: the
    // side from a corner above to one not above is where a ring leaves the square,
    // the side from one not above to one above where it comes in. Each piece of ring
    // runs from the side it leaves by to a side it comes in by, which keeps the
    // corners above on its left.
    // Kept by the thread and left all -1 by every call, since walking the rings takes
    // back each entry that the squares set.
    struct RingLines {
        std::vector<int> next =
            std::vector<int>(std::size_t{HorizontalLines} + std::size_t{Side} * Lines, -1);
        std::vector<int> starts;
    };
    RingLines& lines = ThreadBuffers::get<RingLines>();
    std::vector<int>& next = lines.next;
    // Where memory runs out half way, the entries not yet taken back would mislead the
    // thread's next call: they are all set back on the way out.
    struct SetBackOnThrow {
        std::vector<int>& lines;
        bool finished = false;
        ~SetBackOnThrow() {
            if (!finished) {
                std::fill(lines.begin(), lines.end(), -1);
            }
        }
    } setBack{next};
    // The horizontal lines that rings cross, where they may start. The squares are
    // taken column by column, each from the top, and each horizontal line is the side
    // by which a ring leaves one square only, so these come column by column from the
    // left, each from the top, in order.
    std::vector<int>& starts = lines.starts;
    starts.clear();
    for (int x = -1; x < MapSize; ++x) {
        const std::uint8_t* left = field.column(x);
        const std::uint8_t* right = field.column(x + 1);
        for (int y = -1; y < MapSize; ++y) {
            // Most squares lie wholly above the level or wholly below it: eight of them
            // at a time are passed over where their corners are all alike, and the
            // walk goes straight on to the first one of the eight that is not.
#if defined(__SSE2__)
            // Sixteen at a time first, where SSE2 is there.
            bool mixed = false;
            while (y + 16 < MapSize) {
                const auto corners = [](const std::uint8_t* at) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                };
                const __m128i topLeft = corners(left + y + 1);
                // A bit for each square, set where its corners differ.
                const __m128i differ =
                    _mm_or_si128(_mm_or_si128(_mm_xor_si128(topLeft, corners(left + y + 2)),
                                              _mm_xor_si128(topLeft, corners(right + y + 1))),
                                 _mm_xor_si128(topLeft, corners(right + y + 2)));
                const unsigned squares = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) ^ 0xffff);
                if (squares != 0) {
                    y += std::countr_zero(squares);
                    mixed = true;
                    break;
                }
                y += 16;
            }
            while (!mixed && y + 8 < MapSize) {
#else
            while (y + 8 < MapSize) {
#endif
                std::uint64_t corners[4];
                std::memcpy(&corners[0], left + y + 1, 8);
                std::memcpy(&corners[1], left + y + 2, 8);
                std::memcpy(&corners[2], right + y + 1, 8);
                std::memcpy(&corners[3], right + y + 2, 8);
                // A byte for each square, not zero where its corners differ.
                const std::uint64_t differ = (corners[0] ^ corners[1]) | (corners[0] ^ corners[2]) |
                                             (corners[0] ^ corners[3]);
                if (differ != 0) {
                    if constexpr (std::endian::native == std::endian::little) {
                        y += std::countr_zero(differ) / 8;
                    }
                    break;
                }
                y += 8;
            }
            const bool corner[4] = {field.above(x, y), field.above(x + 1, y),
                                    field.above(x + 1, y + 1), field.above(x, y + 1)};
            if (corner[0] == corner[1] && corner[1] == corner[2] && corner[2] == corner[3]) {
                continue;
            }
            const int side[4] = {horizontalLine(x, y), verticalLine(x + 1, y),
                                 horizontalLine(x, y + 1), verticalLine(x, y)};
            int leaving[2];
            int comingIn[2];
            int pieces = 0;
            int entries = 0;
            for (int k = 0; k < 4; ++k) {
                const bool from = corner[k];
                const bool to = corner[(k + 1) % 4];
                if (from && !to) {
                    leaving[pieces++] = k;
                } else if (!from && to) {
                    comingIn[entries++] = k;
                }
            }
            for (int piece = 0; piece < pieces; ++piece) {
                if (leaving[piece] % 2 == 0) {
                    starts.push_back(side[leaving[piece]]);
                }
            }
            if (pieces == 1) {
                next[static_cast<std::size_t>(side[leaving[0]])] = side[comingIn[0]];
                continue;
            }
            // A saddle: only squares with all four corners on the grid can be one,
            // since the corners outside it are never above.
            const double sum = field.height(x, y) + field.height(x + 1, y) +
                               field.height(x + 1, y + 1) + field.height(x, y + 1);
            const bool joined = sum > 4.0 * static_cast<double>(field.level());
            for (int piece = 0; piece < 2; ++piece) {
                const int k = leaving[piece];
                // Joined, a piece goes round the corner not above that follows the side
                // it leaves by; apart, round the corner above that comes before it.
                const int m = joined ? (k + 1) % 4 : (k + 3) % 4;
                next[static_cast<std::size_t>(side[k])] = side[m];
            }
        }
    }

    const auto crossingOf = [&field](int line) {
        if (line < HorizontalLines) {
            const int x = line % Lines - 1;
            const int y = line / Lines - 1;
            return field.crossing(x, y, x + 1, y);
        }
        const int rest = line - HorizontalLines;
        const int x = rest % Side - 1;
        const int y = rest / Side - 1;
        return field.crossing(x, y, x, y + 1);
    };

    std::vector<Ring> rings;
    for (const int start : starts) {
        if (next[static_cast<std::size_t>(start)] < 0) {
            continue;
        }
        Ring ring;
        int line = start;
        do {
            ring.push_back(crossingOf(line));
            line = std::exchange(next[static_cast<std::size_t>(line)], -1);
            assert(line >= 0);
        } while (line != start);
        ring.push_back(ring.front());
        rings.push_back(std::move(ring));
    }
    setBack.finished = true;
    return rings;
}

double doubleSignedArea(const Ring& ring) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    }
    return sum;
}

bool ringContains(const Ring& ring, PlanePoint point) {
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const PlanePoint& p = ring[i];
        const PlanePoint& q = ring[i + 1];
        if ((p.y > point.y) != (q.y > point.y) &&
            point.x < p.x + (q.x - p.x) * (point.y - p.y) / (q.y - p.y)) {
            inside = !inside;
        }
    }
    return inside;
}

std::vector<RegionPolygon> regionPolygons(const std::vector<Ring>& rings) {
    struct Bounds {
        double left = std::numeric_limits<double>::infinity();
        double top = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        double bottom = -std::numeric_limits<double>::infinity();
        bool contains(PlanePoint p) const {
            return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        }
    };
    std::vector<RegionPolygon> polygons;
    std::vector<double> areas;
    std::vector<Bounds> bounds;
    for (const Ring& ring : rings) {
        const double area = doubleSignedArea(ring);
        if (area > 0) {
            Bounds box;
            for (const PlanePoint& p : ring) {
                box.left = std::min(box.left, p.x);
                box.top = std::min(box.top, p.y);
                box.right = std::max(box.right, p.x);
                box.bottom = std::max(box.bottom, p.y);
            }
            polygons.push_back({ring, {}});
            areas.push_back(area);
            bounds.push_back(box);
        }
    }
    // Rings never cross or touch, so any point of a hole tells which outer rings
    // enclose all of it; the one of least area is the innermost.
    for (const Ring& ring : rings) {
        if (doubleSignedArea(ring) >= 0) {
            continue;
        }
        std::size_t owner = polygons.size();
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (bounds[i].contains(ring.front()) &&
                (owner == polygons.size() || areas[i] < areas[owner]) &&
                ringContains(polygons[i].outer, ring.front())) {
                owner = i;
            }
        }
        // A hole has the region on its outer side, and the region's outer ring around it.
        assert(owner < polygons.size());
        if (owner < polygons.size()) {
            polygons[owner].holes.push_back(ring);
        }
    }
    return polygons;
}

}  // namespace orvalis
