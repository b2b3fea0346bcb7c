#pragma once
// WRITE BUFFER (mode 5, buffer 1) and READ BUFFER (mode 1) of the simulated drive: the staging
// area the firmware is written into and read back from, the flash profile download and the
// commit that programs the flash.
//
// WRITE BUFFER, by its control byte (CDB byte 9):
//   0x00  data: the bytes go to staging address bank x 65536 + offset (bank: CDB byte 10). A
//         single command at offset 0x80000 while nothing is staged is the 4-byte-framed profile.
//   0x7F  the last chunk of a 6-byte-framed profile: staging bytes 0 up to its end are the
//         profile; they are taken out of the staged data.
//   0x80  commit: programs every staged byte into the flash, except the boot area;
//   0xA0  commit including the boot area.
//   A commit carries no data, or the 16-byte trailer (AES-CMAC) of an enciphered bank.
// READ BUFFER mode 1: buffer 1 reads the staging area of the current bank (the bank of the last
// WRITE BUFFER), buffer F0h reads the flash (enciphered when the drive enciphers).

#include <cstdint>
#include <span>
#include <vector>

#include "sim/command_family.h"
#include "sim/drive_core.h"

namespace sim {

class BufferCommands final : public CommandFamily {
public:
    explicit BufferCommands(DriveCore& core);

    Completion Execute(const Command& command) override;
    void Reset() override;

    // Staged bytes not yet committed (for tests).
    std::uint32_t stagedBytes() const { return stagedCount_; }
    bool profileAccepted() const { return profileAccepted_; }

private:
    Completion WriteBuffer(const Command& command);
    Completion ReadBuffer(const Command& command);
    Completion Stage(const Command& command, std::uint32_t address, std::uint32_t length);
    Completion FinishProfile(const Command& command);
    Completion AcceptProfile(std::vector<std::uint8_t> framed, std::size_t headerLength);
    Completion Commit(const Command& command, bool bootArea);
    bool ProfileSatisfied() const;

    DriveCore& core_;
    std::vector<std::uint8_t> staging_;
    std::vector<bool> staged_;
    std::uint32_t stagedCount_ = 0;
    bool stagedSinceBoot_ = false;
    std::uint8_t currentBank_ = 0;
    bool profileAccepted_ = false;
};

}  // namespace sim
