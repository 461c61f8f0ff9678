// A hash for the short names and values of tuning files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Orvane::Tool {

// Names are short: eight bytes a step, inline, in place of the library's
// general hash.
struct NameHash {
    static std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
        return hash ^ (hash >> 31);
    }
    std::size_t operator()(std::string_view name) const noexcept {
        const char* p = name.data();
        std::size_t n = name.size();
        std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            hash = Mix(hash, word);
        }
        if (n != 0) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
            hash = Mix(hash, word);
        }
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};

} // namespace Orvane::Tool
