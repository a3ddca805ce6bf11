#pragma once
// FNV-1a, 64 bits: a quick hash that is the same across runs, builds and machines (unlike
// std::hash), for names and for telling whether bytes changed. Not for anything an attacker picks.
#include <cstdint>
#include <string_view>

namespace agendix {

inline constexpr std::uint64_t kFnv1aSeed = 14695981039346656037ull;

constexpr std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aSeed) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace agendix
