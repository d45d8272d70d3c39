#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvalis {

// A whole number from min to max written in plain decimal digits only, as both
// programs take a seed or a count: no sign, spaces or "0x", which toULongLong and
// strtoull would let through. std::from_chars reads digits alone, so the whole text
// must be taken. Nothing where the text is anything else.
inline std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t min,
                                                std::uint64_t max) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace orvalis
