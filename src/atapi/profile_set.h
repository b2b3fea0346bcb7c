#pragma once
// The flash profiles the program carries: drive-side routines, one per flash chip family, that a
// drive needs before it can program its own flash. The index, the body numbers and the body area
// are generated at build time from a profile-set folder (ZERFIN_PROFILE_SET; the sources ship a
// synthetic set whose bodies are placeholders, which a real product replaces with its own).

#include <cstddef>
#include <cstdint>
#include <span>

namespace atapi {

inline constexpr int kProfileCount = 237;

struct ProfileIndexEntry {
    std::uint8_t key[4];     // the flash identification bytes 0..3
    std::uint8_t sizeBE[2];  // body size, big-endian
};
static_assert(sizeof(ProfileIndexEntry) == 6);

namespace profile_data {
extern const ProfileIndexEntry kIndex[kProfileCount];
extern const std::int32_t kBlob[kProfileCount];  // body number of each entry; sharing entries are adjacent
extern const std::uint8_t kBodies[];
extern const std::size_t kBodiesSize;
}  // namespace profile_data

// The first entry whose four key bytes equal the identification, in order; -1 when none does.
int FindProfileEntry(std::uint8_t id0, std::uint8_t id1, std::uint8_t id2, std::uint8_t id3);

// Body size of an entry; 0 for an entry outside the index.
std::uint16_t ProfileEntrySize(int entry);

// The body an entry uses: its offset is the sum of the sizes of the bodies before it, found by
// walking the entries and adding an entry's size wherever the body number changes after it.
// Empty for an entry outside the index.
std::span<const std::uint8_t> ProfileEntryBody(int entry);

}  // namespace atapi
