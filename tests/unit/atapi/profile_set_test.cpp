// The flash-profile set built into the program: the table's own invariants, the telling rows, and
// the body lookup.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "atapi/profile_set.h"

namespace {

using namespace atapi;

// Walks the index in entry order and checks that every key is unique, every size lies in
// 314..4098, and entries share a body only when they are adjacent and equal in size. New bodies
// must be numbered 0, 1, 2 … in order of first use. Each distinct body is counted once, so the 84
// bodies must sum to kBodiesSize, 185,110 bytes.
TEST(ProfileSet, TableKeepsItsInvariants) {
    std::set<std::tuple<int, int, int, int>> keys;
    std::set<int> bodies;
    std::size_t bodyBytes = 0;
    for (int e = 0; e < kProfileCount; ++e) {
        const auto& key = profile_data::kIndex[e].key;
        EXPECT_TRUE(keys.emplace(key[0], key[1], key[2], key[3]).second) << "duplicate key at entry " << e;
        const int blob = profile_data::kBlob[e];
        const auto size = ProfileEntrySize(e);
        EXPECT_GE(size, 314) << e;
        EXPECT_LE(size, 4098) << e;
        // A blob number equal to the previous entry's is a shared body and is not counted again.
        // Anywhere else, a failed insert means a body is reused by entries that are not
        // neighbours.
        if (e > 0 && blob == profile_data::kBlob[e - 1]) {
            EXPECT_EQ(size, ProfileEntrySize(e - 1)) << "entries sharing a body differ in size at " << e;
        } else {
            EXPECT_TRUE(bodies.insert(blob).second) << "body " << blob << " used by entries that are not adjacent";
            EXPECT_EQ(blob, static_cast<int>(bodies.size()) - 1) << "bodies are numbered in order";
            bodyBytes += size;
        }
    }
    EXPECT_EQ(bodies.size(), 84u);
    EXPECT_EQ(bodyBytes, 185'110u);
    EXPECT_EQ(profile_data::kBodiesSize, 185'110u);
}

TEST(ProfileSet, TellingRows) {
    struct Row {
        int entry;
        std::uint8_t key[4];
        std::uint16_t size;
        int blob;
    } rows[] = {
        {0, {0xDA, 0xC8, 0x00, 0x00}, 314, 0},  {1, {0xBF, 0xB4, 0x00, 0x00}, 452, 1},
        {2, {0xBF, 0xD6, 0x00, 0x01}, 1280, 2}, {4, {0x37, 0x8C, 0x00, 0x01}, 1280, 3},
        {21, {0x6A, 0xBF, 0x00, 0x09}, 2050, 19}, {236, {0x8C, 0x13, 0x00, 0x45}, 3002, 83},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FindProfileEntry(row.key[0], row.key[1], row.key[2], row.key[3]), row.entry);
        EXPECT_EQ(ProfileEntrySize(row.entry), row.size);
        EXPECT_EQ(profile_data::kBlob[row.entry], row.blob);
    }
    // Entries 21 to 25 all share body 19, which is why entry 26's body starts 2050 bytes after
    // entry 25's.
    for (int e = 21; e <= 25; ++e) EXPECT_EQ(profile_data::kBlob[e], 19) << e;
}

// A key matches only when all four bytes match in order, so swapping or changing any one byte
// gives -1. Indexes out of range give size 0 and an empty body.
TEST(ProfileSet, KeyComparisonIsExactAndOrdered) {
    EXPECT_EQ(FindProfileEntry(0xDA, 0xC8, 0x00, 0x01), -1);
    EXPECT_EQ(FindProfileEntry(0xC8, 0xDA, 0x00, 0x00), -1);
    EXPECT_EQ(FindProfileEntry(0xBF, 0xD6, 0x01, 0x00), -1);
    EXPECT_EQ(ProfileEntrySize(-1), 0);
    EXPECT_EQ(ProfileEntrySize(kProfileCount), 0);
    EXPECT_TRUE(ProfileEntryBody(kProfileCount).empty());
}

TEST(ProfileSet, BodiesLieBackToBackInBodyOrder) {
    // Entries sharing a body get the same bytes; the next body starts right after it.
    EXPECT_EQ(ProfileEntryBody(0).data(), profile_data::kBodies);
    EXPECT_EQ(ProfileEntryBody(1).data(), profile_data::kBodies + 314);
    // Body 2 starts after body 0 and body 1, at 314 + 452 = 766.
    EXPECT_EQ(ProfileEntryBody(2).data(), profile_data::kBodies + 314 + 452);
    EXPECT_EQ(ProfileEntryBody(3).data(), ProfileEntryBody(4).data());
    EXPECT_EQ(ProfileEntryBody(21).data(), ProfileEntryBody(25).data());
    EXPECT_EQ(ProfileEntryBody(26).data(), ProfileEntryBody(25).data() + 2050);
    const auto last = ProfileEntryBody(236);
    EXPECT_EQ(last.size(), 3002u);
    // The last body ends exactly at the end of kBodies, so the bodies leave no gap and no trailing
    // bytes.
    EXPECT_EQ(last.data() + last.size(), profile_data::kBodies + profile_data::kBodiesSize);
}

}  // namespace
