// The SCSI pass-through request block as the system receives it: its bytes for a request, and
// the outcome read back from the bytes the system leaves in it.
#include "os/win32/spti_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace os::win32 {
namespace {

std::uint32_t Le32(const PassThroughBlock& block, std::size_t at) {
    return block[at] | block[at + 1] << 8 | block[at + 2] << 16 | static_cast<std::uint32_t>(block[at + 3]) << 24;
}

// The block's byte places with 4-byte pointers (the shipped program) and 8-byte ones (the 64-bit
// test build); the row of this process is checked against the bytes built.
struct BlockPlaces {
    std::size_t pointerSize, size;
    std::uint16_t length;
    std::size_t dataBuffer, senseInfoOffset, cdb;
    std::uint32_t sense;
};
constexpr BlockPlaces kBlockPlaces[] = {
    {.pointerSize = 4, .size = 80, .length = 44, .dataBuffer = 20, .senseInfoOffset = 24, .cdb = 28, .sense = 48},
    {.pointerSize = 8, .size = 88, .length = 56, .dataBuffer = 24, .senseInfoOffset = 32, .cdb = 36, .sense = 56},
};
const BlockPlaces& Places() { return kBlockPlaces[sizeof(void*) == 4 ? 0 : 1]; }

std::uint64_t LePointer(const PassThroughBlock& block, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(void*); ++i) value |= std::uint64_t{block[at + i]} << (8 * i);
    return value;
}

TEST(PassThroughBlockTest, HoldsTheFieldValuesAtTheirOffsets) {
    const BlockPlaces& at = Places();
    ASSERT_EQ(at.pointerSize, sizeof(void*));
    ASSERT_EQ(sizeof(PassThroughBlock), at.size);
    std::uint8_t data[96] = {};
    PassThroughRequest request;
    request.cdb = {0x12, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    request.direction = DataDirection::DataIn;
    request.buffer = data;
    request.length = 96;
    request.timeoutSeconds = 108000;
    request.pathId = 3;
    request.targetId = 1;
    request.lun = 0;

    const PassThroughBlock block = BuildPassThroughBlock(request);
    EXPECT_EQ(block[0] | block[1] << 8, at.length);  // Length
    EXPECT_EQ(block[2], 0);                   // ScsiStatus
    EXPECT_EQ(block[3], 3);                   // PathId
    EXPECT_EQ(block[4], 1);                   // TargetId
    EXPECT_EQ(block[5], 0);                   // Lun
    EXPECT_EQ(block[6], 12);                  // CdbLength
    EXPECT_EQ(block[7], 18);                  // SenseInfoLength
    EXPECT_EQ(block[8], 1);                   // DataIn
    EXPECT_EQ(Le32(block, 12), 96u);          // DataTransferLength
    EXPECT_EQ(Le32(block, 16), 108000u);      // TimeOutValue
    EXPECT_EQ(LePointer(block, at.dataBuffer), reinterpret_cast<std::uintptr_t>(data));  // DataBuffer
    EXPECT_EQ(Le32(block, at.senseInfoOffset), at.sense);  // SenseInfoOffset
    EXPECT_EQ(block[at.cdb], 0x12);
    EXPECT_EQ(block[at.cdb + 4], 0x60);
    for (std::size_t i : {9u, 10u, 11u}) EXPECT_EQ(block[i], 0) << i;  // alignment
    for (std::size_t i = at.cdb + 12; i < at.size; ++i) EXPECT_EQ(block[i], 0) << i;  // CDB tail, gap, sense
}

TEST(PassThroughBlockTest, NoDataRequestHasNoBuffer) {
    const BlockPlaces& at = Places();
    PassThroughRequest request;
    request.cdb = {0x1E, 0, 0, 0, 0x01};
    request.direction = DataDirection::NoData;
    const PassThroughBlock block = BuildPassThroughBlock(request);
    EXPECT_EQ(block[8], 2);
    EXPECT_EQ(Le32(block, 12), 0u);
    EXPECT_EQ(LePointer(block, at.dataBuffer), 0u);
    EXPECT_EQ(block[at.cdb + 4], 0x01);
}

TEST(PassThroughBlockTest, ReadsStatusLengthAndSenseBack) {
    const std::size_t sense = Places().sense;
    PassThroughRequest request;
    request.direction = DataDirection::DataIn;
    PassThroughBlock block = BuildPassThroughBlock(request);
    block[2] = 2;                  // CHECK CONDITION
    block[12] = 0x10;              // 16 bytes moved
    block[sense] = 0x70;
    block[sense + 2] = 0x02;       // NOT READY
    block[sense + 12] = 0x3A;
    block[sense + 13] = 0x01;
    const PassThroughResult result = ReadPassThroughBlock(block);
    EXPECT_EQ(result.scsiStatus, 2);
    EXPECT_EQ(result.transferred, 16u);
    EXPECT_EQ(result.sense[2], 0x02);
    EXPECT_EQ(result.sense[12], 0x3A);
    EXPECT_EQ(result.sense[13], 0x01);
}

// The system's own storage stack: no optical drive is reachable here, but the drive list and a
// failed open go through the real calls.
TEST(Win32StorageTest, ListsTheRootsAndFailsToOpenAMissingDrive) {
    StorageSystem& storage = SystemStorage();
    const auto roots = storage.LogicalDriveRoots();
    ASSERT_FALSE(roots.empty());
    for (const auto& root : roots) {
        ASSERT_EQ(root.size(), 3u) << root;
        EXPECT_EQ(root.substr(1), ":\\") << root;
    }
    ASSERT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
    EXPECT_EQ(storage.GetDriveType("C:\\"), DriveType::Fixed);

    char missing = 'Y';
    while (std::find(roots.begin(), roots.end(), std::string(1, missing) + ":\\") != roots.end()) --missing;
    EXPECT_EQ(storage.GetDriveType(std::string(1, missing) + ":\\"), DriveType::NoRootDir);
    std::uint32_t error = 0;
    EXPECT_EQ(storage.Open(std::string("\\\\.\\") + missing + ":", error), nullptr);
    EXPECT_NE(error, 0u);
}

}  // namespace
}  // namespace os::win32
