#pragma once
// The CB/CC download mode of the simulated drive, used by the fixed-tag and the image-tag
// protocols. The drive's flash is seen as 64 KiB blocks: the boot code (32 KiB) at address 0,
// the main firmware in blocks 3 to 29 (0x30000, 27 blocks).
//
// CC 00  read drive memory: [3..5] address, [7..8] length (the chip id lives at 0x010800)
// CB 00  write drive memory: [3..5] address, [7..8] length, data out
// CC 01  enter ([2] = 1) or leave ([2] = 0) the mode: [4..7] the fixed mode tag or the image
//        tag, [8] = 1. Leaving after something was programmed reboots the drive.
// CB x1  write into the staging area: [2..5] address, [6..8] length, [9] 1 boot / 0 main;
//        CB 11 also carries the chunk's word checksum in [10..11]
// CC 04  area checksum: [2..3] checksum, [6..8] length (0: the boot block), [9] 1 boot / 0 main
// CC 06  image checksum: [2..3] checksum, [9] 5 at the start, 4 at the end (checked then)
// CB x4  erase the 64 KiB block [3] (length [6..8] = 0x010000)
// CB x2  program: [2..5] address, [6..8] length, [9] 1 boot / 0 main; main blocks must be
//        erased and staged whole, and (CB 02) covered by a good main checksum
// Checksums are 16-bit sums of big-endian words: the boot block's last word holds the sum of
// the words before it; the main checksum covers the 27 main blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/command_family.h"
#include "sim/drive_core.h"

namespace sim {

class FlashModeCommands final : public CommandFamily {
public:
    explicit FlashModeCommands(DriveCore& core) : core_(core) {}

    Completion Execute(const Command& command) override;
    void Reset() override;

    // The 16-bit sum of big-endian words of `length` bytes (length even).
    static std::uint16_t WordSum(const std::uint8_t* data, std::size_t length);

private:
    enum class Mode : std::uint8_t { None, Fixed, Image };

    Completion ReadMemory(const Command& command);
    Completion WriteMemory(const Command& command);
    Completion EnterLeave(const Command& command);
    Completion WriteStaging(const Command& command);
    Completion Erase(const Command& command);
    Completion Program(const Command& command);
    Completion AreaChecksum(const Command& command);
    Completion ImageChecksum(const Command& command);
    void EnsureStaging();

    DriveCore& core_;
    Mode mode_ = Mode::None;
    std::vector<std::uint8_t> staging_;
    std::vector<bool> staged_;
    std::vector<bool> erased_;
    bool bootChecked_ = false;
    bool mainChecked_ = false;
    bool programmed_ = false;
};

}  // namespace sim
