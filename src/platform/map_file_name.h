#pragma once

#include <cstdint>
#include <string>

namespace orvalis {

// The stem every file of map k of a seed is named from, "island-<seed>-<kkkk>": k
// with at least four digits: the tool writes island-7-0001-color.bmp and so on,
// and the page's save downloads the picture under the same name.
inline std::string mapFileStem(std::uint32_t seed, int k) {
    std::string number = std::to_string(k);
    if (number.size() < 4) {
        number.insert(0, 4 - number.size(), '0');
    }
    return "island-" + std::to_string(seed) + "-" + number;
}

}  // namespace orvalis
