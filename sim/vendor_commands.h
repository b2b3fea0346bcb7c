#pragma once
// The vendor information commands of the simulated drive: F3 (extended revision) and the DF
// family — flash id (DF 11), flash and memory blocks (DF 83), registers (DF 03, DF 04, with the
// board strap at 0x4814/0x4816), memory pokes (DF 8A) and their save (DF 00 40), the
// information block and challenge/response handshake (DF 89, DF 00 0A 00, DF 00 0A 01) and the
// closing command (DF 0A with its guard bytes).

#include <array>
#include <cstdint>

#include "sim/command_family.h"
#include "sim/drive_core.h"

namespace sim {

class VendorCommands final : public CommandFamily {
public:
    explicit VendorCommands(DriveCore& core) : core_(core) {}

    Completion Execute(const Command& command) override;
    void Reset() override { challengeIssued_ = false; }

private:
    Completion ExtendedRevision(const Command& command);
    Completion FlashId(const Command& command);
    Completion ReadBlock(const Command& command);
    Completion ReadRegisters(const Command& command);
    Completion WriteRegister(const Command& command);
    Completion PokeMemory(const Command& command);
    Completion InfoBlock(const Command& command);
    Completion Handshake(const Command& command);
    Completion Closing(const Command& command);

    DriveCore& core_;
    std::array<std::uint8_t, 128> challenge_{};
    bool challengeIssued_ = false;
    std::uint32_t challengeSeed_ = 0x2545F491;
};

}  // namespace sim
