#pragma once
// The vendor download protocols that carry a whole image into the drive without WRITE BUFFER:
//   F2 01 / 03 / 04  checked download: chunks with a 16-bit byte sum behind their data, then the
//                    total size; drives whose revision begins with "0" need no F2 01 first.
//   FD F1 + FA       tagged download: unlocked by a guard tag, 16384-byte chunks in index order,
//                    each CDB carrying both sums of the whole data and the chunk count.
//   F0 + FA          model-tag download: opened by a 9-character tag, 16384-byte chunks marked
//                    first (00), middle (FF) or last (10), each CDB carrying the 32-bit sum of
//                    the image's big-endian 4-byte groups. The image ends with 16 printable bytes.
// A completed download programs the flash from address 0 and reboots the drive.

#include <cstdint>
#include <vector>

#include "sim/command_family.h"
#include "sim/drive_core.h"

namespace sim {

class DownloadCommands final : public CommandFamily {
public:
    explicit DownloadCommands(DriveCore& core) : core_(core) {}

    Completion Execute(const Command& command) override;
    void Reset() override;

private:
    enum class Mode : std::uint8_t { None, Checked, Tagged, ModelTag };

    Completion Checked(const Command& command);
    Completion CheckedChunk(const Command& command);
    Completion CheckedFinish(const Command& command);
    Completion Unlock(const Command& command);
    Completion OpenModelTag(const Command& command);
    Completion TaggedChunk(const Command& command);
    Completion ModelTagChunk(const Command& command);
    Completion Program(std::uint32_t length, Completion answer);
    Completion Abandon(Sense why, const std::string& reason);

    DriveCore& core_;
    Mode mode_ = Mode::None;
    std::vector<std::uint8_t> data_;
    std::vector<bool> received_;
    std::uint32_t expectedIndex_ = 0;
    std::uint32_t chunkCount_ = 0;
    std::uint32_t firstSums_ = 0;
};

// The two sums of the tagged download: the 16-bit additive sum of the bytes, and the rotating
// sum (rotate the 16-bit value right by one bit, then add the byte).
std::uint16_t AdditiveSum16(const std::uint8_t* data, std::size_t length);
std::uint16_t RotatingSum16(const std::uint8_t* data, std::size_t length);

}  // namespace sim
