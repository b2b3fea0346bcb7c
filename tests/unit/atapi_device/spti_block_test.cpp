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

TEST(PassThroughBlockTest, HoldsTheFieldValuesAtTheirOffsets) {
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
    EXPECT_EQ(block[0] | block[1] << 8, 44);  // Length
    EXPECT_EQ(block[2], 0);                   // ScsiStatus
    EXPECT_EQ(block[3], 3);                   // PathId
    EXPECT_EQ(block[4], 1);                   // TargetId
    EXPECT_EQ(block[5], 0);                   // Lun
    EXPECT_EQ(block[6], 12);                  // CdbLength
    EXPECT_EQ(block[7], 18);                  // SenseInfoLength
    EXPECT_EQ(block[8], 1);                   // DataIn
    EXPECT_EQ(Le32(block, 12), 96u);          // DataTransferLength
    EXPECT_EQ(Le32(block, 16), 108000u);      // TimeOutValue
    EXPECT_EQ(Le32(block, 20), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));  // DataBuffer
    EXPECT_EQ(Le32(block, 24), 48u);          // SenseInfoOffset
    EXPECT_EQ(block[28], 0x12);
    EXPECT_EQ(block[32], 0x60);
    for (std::size_t i : {9u, 10u, 11u}) EXPECT_EQ(block[i], 0) << i;       // alignment
    for (std::size_t i = 40; i < 80; ++i) EXPECT_EQ(block[i], 0) << i;      // CDB tail, filler, sense
}

TEST(PassThroughBlockTest, NoDataRequestHasNoBuffer) {
    PassThroughRequest request;
    request.cdb = {0x1E, 0, 0, 0, 0x01};
    request.direction = DataDirection::NoData;
    const PassThroughBlock block = BuildPassThroughBlock(request);
    EXPECT_EQ(block[8], 2);
    EXPECT_EQ(Le32(block, 12), 0u);
    EXPECT_EQ(Le32(block, 20), 0u);
    EXPECT_EQ(block[32], 0x01);
}

TEST(PassThroughBlockTest, ReadsStatusLengthAndSenseBack) {
    PassThroughRequest request;
    request.direction = DataDirection::DataIn;
    PassThroughBlock block = BuildPassThroughBlock(request);
    block[2] = 2;                  // CHECK CONDITION
    block[12] = 0x10;              // 16 bytes moved
    block[48] = 0x70;
    block[48 + 2] = 0x02;          // NOT READY
    block[48 + 12] = 0x3A;
    block[48 + 13] = 0x01;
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
