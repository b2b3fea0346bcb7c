/*
 * Implements the CB/CC download family on top of DriveCore. Entering a mode sets up a staging copy
 * of the flash. Writes then fill staging and mark the bytes as staged, erase wipes real flash
 * blocks, and program copies staged data into flash only once the required erase, staging and
 * checksum flags are set. CB 00 and CC 00 work without the mode. Leaving the mode after
 * programming reboots the drive, and Reset drops staging and every flag.
 */
#include "sim/flash_mode_commands.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t kBlockSize = 64 * 1024;
constexpr std::uint32_t kBootBlock = 32 * 1024;
// The main area starts at 0x30000 and its 27 blocks end at 0x1E0000.
constexpr std::uint32_t kMainStart = 3 * kBlockSize;
constexpr std::uint32_t kMainLength = 27 * kBlockSize;

}  // namespace

std::uint16_t FlashModeCommands::WordSum(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    // Only whole words are added, so an odd length leaves out its last byte. Sums wrap at 16 bits:
    // 0xFFFF plus 0x0002 gives 0x0001.
    for (std::size_t i = 0; i + 1 < length; i += 2) sum = static_cast<std::uint16_t>(sum + Be16(data + i));
    return sum;
}

void FlashModeCommands::Reset() {
    mode_ = Mode::None;
    staging_.clear();
    staged_.clear();
    erased_.clear();
    bootChecked_ = mainChecked_ = programmed_ = false;
}

void FlashModeCommands::EnsureStaging() {
    // Staging is rebuilt only when its size differs from the flash, so re-entering the active mode
    // keeps what was staged.
    if (staging_.size() == core_.flashSize()) return;
    staging_.assign(core_.flashSize(), 0xFF);
    staged_.assign(core_.flashSize(), false);
    // There is one flag per block plus one: a 2 MiB flash has 32 blocks and 33 flags.
    erased_.assign(core_.flashSize() / kBlockSize + 1, false);
}

Completion FlashModeCommands::Execute(const Command& command) {
    if ((core_.config().families & (kFamilyFixedTag | kFamilyImageTag)) == 0)
        return core_.Refuse(sense::kInvalidOpcode, "CB/CC: not supported by this firmware");
    if (command[0] == 0xCC) {
        switch (command[1]) {
            case 0x00: return ReadMemory(command);
            case 0x01: return EnterLeave(command);
            case 0x04: return AreaChecksum(command);
            case 0x06: return ImageChecksum(command);
            default: return core_.Refuse(sense::kInvalidField, "CC: unknown sub-command");
        }
    }
    if (command[1] == 0x00) return WriteMemory(command);
    if (mode_ == Mode::None) return core_.Refuse(sense::kSequenceError, "CB: download mode not entered");
    // Bits 5 to 7 must be clear. Bit 4 is read by the handlers themselves, so only the low nibble
    // picks the operation.
    if ((command[1] & 0xE0) != 0) return core_.Refuse(sense::kInvalidField, "CB: unknown sub-command");
    switch (command[1] & 0x0F) {
        case 0x01: return WriteStaging(command);
        case 0x02: return Program(command);
        case 0x04: return Erase(command);
        default: return core_.Refuse(sense::kInvalidField, "CB: unknown sub-command");
    }
}

// Builds the reply one byte per address through DriveCore::ReadMemory; a length of 0 gives an
// empty reply.
Completion FlashModeCommands::ReadMemory(const Command& command) {
    const std::uint32_t address = command.Field24(3);
    const std::uint32_t length = command.Field16(7);
    std::vector<std::uint8_t> reply(length);
    for (std::uint32_t i = 0; i < length; ++i) reply[i] = core_.ReadMemory(address + i);
    return command.Reply(reply, length);
}

Completion FlashModeCommands::WriteMemory(const Command& command) {
    const std::uint32_t address = command.Field24(3);
    const std::uint32_t length = command.Field16(7);
    if (!command.ReceivesExactly(length)) return core_.Refuse(sense::kInvalidField, "CB 00: data phase differs from the CDB length");
    const auto data = command.DataOut();
    for (std::uint32_t i = 0; i < length; ++i) core_.WriteMemory(address + i, data[i]);
    return Completion::Good(length);
}

Completion FlashModeCommands::EnterLeave(const Command& command) {
    const std::string tag(command.cdb().begin() + 4, command.cdb().begin() + 8);
    const auto& config = core_.config();
    Mode kind = Mode::None;
    if ((config.families & kFamilyFixedTag) != 0 && tag == config.fixedModeTag) kind = Mode::Fixed;
    // This is tested after the fixed tag, so if both families are enabled and both tags match,
    // image mode wins.
    if ((config.families & kFamilyImageTag) != 0 && tag == config.imageModeTag) kind = Mode::Image;
    // Byte 2 must be 1 (enter) or 0 (leave), and byte 8 must be 1.
    if (kind == Mode::None || command[8] != 1 || command[2] > 1)
        return core_.Refuse(sense::kInvalidField, "CC 01: wrong mode tag '" + tag + "'");
    if (command[2] == 1) {
        // Switching to the other mode discards staging and flags first.
        if (mode_ != kind) Reset();
        mode_ = kind;
        EnsureStaging();
        return Completion::Good();
    }
    if (mode_ != kind) return core_.Refuse(sense::kSequenceError, "CC 01: leaving a mode that was not entered");
    // Only a session that programmed something counts a download, spends the commit time and
    // requests a reboot. Otherwise leaving just clears state.
    if (programmed_) {
        ++core_.record().downloads;
        core_.clock().Advance(core_.config().commitSeconds);
        core_.RequestReboot();
    }
    Reset();
    return Completion::Good();
}

Completion FlashModeCommands::WriteStaging(const Command& command) {
    const std::uint32_t address = command.Field32(2);
    const std::uint32_t length = command.Field24(6);
    const bool boot = command[9] == 1;
    if (!command.ReceivesExactly(length)) return core_.Refuse(sense::kInvalidField, "CB write: data phase differs from the CDB length");
    const std::uint64_t end = std::uint64_t{address} + length;
    // Boot chunks must end within 32 KiB, and main chunks must lie between 0x30000 and the end of
    // the flash. For example, a boot write at 0x7F00 of 0x200 bytes ends at 0x8100 and is refused.
    if (boot ? end > kBootBlock : (address < kMainStart || end > staging_.size()))
        return core_.Refuse(sense::kOutOfRange, "CB write: outside its area");
    const auto data = command.DataOut();
    // For CB 11, the chunk's word sum must equal bytes 10 and 11.
    if ((command[1] & 0x10) != 0 && WordSum(data.data(), length) != command.Field16(10))
        return core_.Refuse(sense::kInvalidParameter, "CB 11: chunk checksum does not match");
    std::copy(data.begin(), data.end(), staging_.begin() + address);
    std::fill_n(staged_.begin() + address, length, true);
    (boot ? bootChecked_ : mainChecked_) = false;
    return Completion::Good(length);
}

Completion FlashModeCommands::Erase(const Command& command) {
    const std::uint32_t address = command.Field32(2);
    // Accepts one aligned whole block only. It writes 0xFF into the real flash at once and marks
    // the block for one later Program.
    if (address % kBlockSize != 0 || command.Field24(6) != kBlockSize || address + kBlockSize > staging_.size())
        return core_.Refuse(sense::kInvalidField, "CB erase: not one 64 KiB block of the flash");
    auto& flash = core_.flash();
    std::fill_n(flash.begin() + address, kBlockSize, 0xFF);
    erased_[address / kBlockSize] = true;
    return Completion::Good();
}

Completion FlashModeCommands::Program(const Command& command) {
    const std::uint32_t address = command.Field32(2);
    const std::uint32_t length = command.Field24(6);
    auto& flash = core_.flash();
    // The boot path needs neither erase nor staged flags, only a confirmed boot checksum. It
    // copies the first `length` staged bytes to address 0.
    if (command[9] == 1) {
        if (address != 0 || length == 0 || length > kBootBlock)
            return core_.Refuse(sense::kInvalidField, "CB program: not the boot block");
        if (!bootChecked_) return core_.Refuse(sense::kSequenceError, "CB program: boot checksum not confirmed");
        std::copy_n(staging_.begin(), length, flash.begin());
        programmed_ = true;
        return Completion::Good();
    }
    if (address % kBlockSize != 0 || length != kBlockSize || address < kMainStart || address + kBlockSize > staging_.size())
        return core_.Refuse(sense::kInvalidField, "CB program: not one 64 KiB main block");
    const std::uint32_t block = address / kBlockSize;
    if (!erased_[block]) return core_.Refuse(sense::kSequenceError, "CB program: block not erased");
    if (!std::all_of(staged_.begin() + address, staged_.begin() + address + kBlockSize, [](bool b) { return b; }))
        return core_.Refuse(sense::kSequenceError, "CB program: block not staged whole");
    // Bit 4 (CB 12) waives the main checksum; CB 02 needs a confirmed CC 04.
    if ((command[1] & 0x10) == 0 && !mainChecked_)
        return core_.Refuse(sense::kSequenceError, "CB program: main checksum not confirmed");
    std::copy_n(staging_.begin() + address, kBlockSize, flash.begin() + address);
    // Clearing the flag means the block must be erased again before it can be programmed again.
    erased_[block] = false;
    programmed_ = true;
    return Completion::Good();
}

Completion FlashModeCommands::AreaChecksum(const Command& command) {
    if (mode_ == Mode::None) return core_.Refuse(sense::kSequenceError, "CC 04: download mode not entered");
    const std::uint16_t checksum = static_cast<std::uint16_t>(command.Field16(2));
    std::uint32_t length = command.Field24(6);
    if (command[9] == 1) {
        if (length == 0) length = kBootBlock;
        if (length < 2 || length > kBootBlock) return core_.Refuse(sense::kInvalidField, "CC 04: boot length");
        // The area's last word and the sum of the words before it must both equal the checksum.
        // For example, length 4 holding 00 05 00 05 passes with checksum 0x0005. Length 0 means
        // the whole 32 KiB.
        bootChecked_ = Be16(&staging_[length - 2]) == checksum && WordSum(staging_.data(), length - 2) == checksum;
        return bootChecked_ ? Completion::Good() : core_.Refuse(sense::kInvalidParameter, "CC 04: boot checksum does not match");
    }
    if (length == 0) length = kMainLength;
    if (kMainStart + std::uint64_t{length} > staging_.size()) return core_.Refuse(sense::kInvalidField, "CC 04: main length");
    // The sum runs from 0x30000; length 0 covers all 27 blocks. A mismatch also clears an earlier
    // confirmation.
    mainChecked_ = WordSum(&staging_[kMainStart], length) == checksum;
    return mainChecked_ ? Completion::Good() : core_.Refuse(sense::kInvalidParameter, "CC 04: main checksum does not match");
}

Completion FlashModeCommands::ImageChecksum(const Command& command) {
    if (mode_ != Mode::Image) return core_.Refuse(sense::kSequenceError, "CC 06: image mode not entered");
    const std::uint16_t checksum = static_cast<std::uint16_t>(command.Field16(2));
    if (command[9] == 5) return Completion::Good();  // the image's own header value; nothing to compare yet
    if (command[9] != 4) return core_.Refuse(sense::kInvalidField, "CC 06: byte 9 is neither 4 nor 5");
    if (kMainStart + kMainLength > core_.flashSize()) return core_.Refuse(sense::kInvalidField, "CC 06: flash too small");
    // This sums the real flash rather than staging, so it checks what Program actually wrote.
    if (WordSum(&core_.flash()[kMainStart], kMainLength) != checksum)
        return core_.Refuse(sense::kInvalidParameter, "CC 06: programmed main area does not match the image checksum");
    return Completion::Good();
}

}  // namespace sim
