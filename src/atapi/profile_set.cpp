/*
 * Looks up flash profiles by their four key bytes and gives each entry's body size and bytes.
 * Neighbouring entries with equal body numbers share one body.
 */
#include "atapi/profile_set.h"

#include <algorithm>

namespace atapi {

int FindProfileEntry(std::uint8_t id0, std::uint8_t id1, std::uint8_t id2, std::uint8_t id3) {
    for (int entry = 0; entry < kProfileCount; ++entry) {
        const auto& key = profile_data::kIndex[entry].key;
        if (key[0] == id0 && key[1] == id1 && key[2] == id2 && key[3] == id3) return entry;
    }
    return -1;
}

std::uint16_t ProfileEntrySize(int entry) {
    if (entry < 0 || entry >= kProfileCount) return 0;
    const auto& size = profile_data::kIndex[entry].sizeBE;
    return static_cast<std::uint16_t>(size[0] << 8 | size[1]);
}

std::span<const std::uint8_t> ProfileEntryBody(int entry) {
    if (entry < 0 || entry >= kProfileCount) return {};
    std::size_t offset = 0;
    // With body numbers {7, 7, 9} and sizes {100, 100, 50}, entry 2 gets offset 100, since only
    // the step from entry 1 to entry 2 adds a size.
    for (int i = 1; i <= entry; ++i)
        if (profile_data::kBlob[i] != profile_data::kBlob[i - 1]) offset += ProfileEntrySize(i - 1);
    // Clips the size to what is left of the body area, giving 0 when the offset is at or past its
    // end.
    const std::size_t size = std::min<std::size_t>(ProfileEntrySize(entry), profile_data::kBodiesSize - std::min(offset, profile_data::kBodiesSize));
    return {profile_data::kBodies + offset, size};
}

}  // namespace atapi
