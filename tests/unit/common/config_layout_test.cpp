// The empty regions carry their KEY texts at the fixed offsets, so a packaging tool can find them.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "support/block_builder.h"

namespace {

// Builds a view of exactly length bytes starting offset bytes into base, with no bounds check, so
// each expectation compares raw bytes and not a NUL-terminated string.
std::string_view At(const void* base, std::size_t offset, std::size_t length) {
    return {static_cast<const char*>(base) + offset, length};
}

// The offsets step by slot width: BIN_START and BIN_SIZE entries sit 22 bytes apart, so BIN_START4
// is at 0x7BC + 3*22 = 0x800. NEW_FW entries sit 16 apart and NEW_BOOTFW entries 20 apart.
TEST(ConfigLayout, KeyTextsStandAtTheirOffsets) {
    testing_support::BlockFixture f;
    const void* block = &f.block();
    EXPECT_EQ(At(block, 0x0DE, 15), "FW_CONSTRAINTS=");
    EXPECT_EQ(At(block, 0x100, 15), "TRAY_OUT_IN_NO=");
    EXPECT_EQ(At(block, 0x792, 9), "PARA_OPT=");
    EXPECT_EQ(At(block, 0x7BC, 11), "BIN_START1=");
    // Fourth entry: three 22-byte strides past BIN_START1.
    EXPECT_EQ(At(block, 0x7BC + 3 * 22, 11), "BIN_START4=");
    EXPECT_EQ(At(block, 0x814 + 22, 11), "BIN_SIZE2 =");
    EXPECT_EQ(At(block, 0x86C + 16, 8), "NEW_FW2=");
    EXPECT_EQ(At(block, 0x8AC + 3 * 20, 12), "NEW_BOOTFW4=");
    // Placeholder rule (group 2, entry 5) at 0x112 + 416*2 + 52*5.
    EXPECT_EQ(At(block, 0x112 + 416 * 2 + 52 * 5, 8), std::string_view("#FLSH25\0", 8));

    // The executable region is checked the same way. Image slots are 262144 bytes each, so slot 9
    // starts at 9*262144 = 0x240000. The two copy-file slots follow at 0x280000 and 0x282000, 8192
    // bytes apart, and the size list starts at 0x284000.
    const void* exe = &f.executables();
    EXPECT_EQ(At(exe, 0, 10), "EXE_XP_X86");
    EXPECT_EQ(At(exe, 9 * 262144, 12), "EXE_WIN7_X64");
    EXPECT_EQ(At(exe, 0x280000, 17), "EXE_COPYFILE_WIN7");
    EXPECT_EQ(At(exe, 0x282000, 16), "EXE_COPYFILE_2K8");
    // The expected size entries include their trailing NUL, so the length-taking string_view
    // constructor is needed; a plain literal would stop at the NUL. The last entry starts 25 bytes
    // before byte 298 of the list, so the list ends exactly there.
    EXPECT_EQ(At(exe, 0x284000, 23), std::string_view("XP_X86_SIZE=0000000000\0", 23));
    EXPECT_EQ(At(exe, 0x284000 + 298 - 25, 25), std::string_view("COPYF2K8_SIZE=0000000000\0", 25));
}

// Writes a distinct size, 1000 + i, into every named slot and then reads each one back, so a slot
// that shares or overlaps another's size field would show the wrong number.
TEST(ConfigLayout, ExecutableSlotSizesAreReadAndWrittenByName) {
    testing_support::BlockFixture f;
    for (std::size_t i = 0; i < common::kExeSlotNames.size(); ++i) {
        // ASSERT stops at the first refused write, since the read-back loop would be meaningless
        // after it.
        ASSERT_TRUE(common::SetExecutableSize(f.executables(), i, static_cast<std::uint32_t>(1000 + i)));
    }
    for (std::size_t i = 0; i < common::kExeSlotNames.size(); ++i) {
        const auto slot = common::ExecutableSlotAt(f.executables(), i);
        EXPECT_EQ(slot.size, 1000 + i) << common::kExeSlotNames[i];
        // Every slot's bytes begin with that slot's own name, compared over the name's length
        // only.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(slot.bytes.data()), common::kExeSlotNames[i].size()),
                  common::kExeSlotNames[i]);
    }
    // Index 10 is a copy-file slot of 8192 bytes and index 3 an image slot of 262144 bytes.
    EXPECT_EQ(common::ExecutableSlotAt(f.executables(), 10).bytes.size(), 8192u);
    EXPECT_EQ(common::ExecutableSlotAt(f.executables(), 3).bytes.size(), 262144u);
    // The key table right behind the size list is untouched by the size writes.
    EXPECT_EQ(f.executables().KeyTable[0], 0);
}

}  // namespace
