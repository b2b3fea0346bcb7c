/*
 * Emulates the drive's vendor commands. Execute routes each command to a handler that reads from
 * or writes to the shared DriveCore. Every data reply is a fixed 128-byte block, and register
 * writes, pokes and markers complete with no data. The handshake is the only handler that keeps
 * state between calls: an issue step fills challenge_ and sets challengeIssued_, and a later
 * answer step is accepted once against an expected value worked out from the info words and two
 * challenge bytes. Reset clears only the pending flag. Handshake and closing outcomes are stored
 * in core_.record().
 */
#include "sim/vendor_commands.h"

#include <vector>

#include "sim/drive_constants.h"

namespace sim {
namespace {

// Length of every data reply. It is also the exact length a handshake response must carry.
constexpr std::uint32_t kBlockLength = 128;
// Values of command byte 4 that choose which space DF 83 reads.
constexpr std::uint8_t kFlashSpace = 0xFF;
constexpr std::uint8_t kMemorySpace = 0x00;

}  // namespace

// Only F3 is recognised by byte 0. Every other command is routed by byte 1 alone, so byte 0 is not
// compared here.
Completion VendorCommands::Execute(const Command& command) {
    if (command[0] == 0xF3) return ExtendedRevision(command);
    switch (command[1]) {
        case 0x11: return FlashId(command);
        case 0x83: return ReadBlock(command);
        case 0x03: return ReadRegisters(command);
        case 0x04: return WriteRegister(command);
        case 0x8A: return PokeMemory(command);
        case 0x89: return InfoBlock(command);
        case 0x00: return Handshake(command);
        case 0x0A: return Closing(command);
        default: return core_.Refuse(sense::kInvalidField, "DF: unknown sub-command");
    }
}

Completion VendorCommands::ExtendedRevision(const Command& command) {
    // Only the sub-command bytes 0E 02 are answered.
    if (command[1] != 0x0E || command[2] != 0x02) return core_.Refuse(sense::kInvalidField, "F3: unknown sub-command");
    std::array<std::uint8_t, 16> reply{};
    const std::string& revision = core_.identity().extendedRevision;
    // Copies at most seven characters and leaves the rest of the 16 bytes zero; a three-character
    // revision fills bytes 0 to 2 and leaves bytes 3 to 15 zero.
    for (std::size_t i = 0; i < 7 && i < revision.size(); ++i) reply[i] = static_cast<std::uint8_t>(revision[i]);
    return command.Reply(reply, static_cast<std::uint32_t>(reply.size()));
}

Completion VendorCommands::FlashId(const Command& command) {
    std::array<std::uint8_t, kBlockLength> reply{};
    const auto id = core_.ReportedFlashId();
    // The id goes at the start of the block, and the bytes after it stay zero.
    std::copy(id.begin(), id.end(), reply.begin());
    return command.Reply(reply, kBlockLength);
}

Completion VendorCommands::ReadBlock(const Command& command) {
    // The start address is the 24-bit field at command byte 6 and serves both spaces.
    const std::uint32_t address = command.Field24(6);
    std::vector<std::uint8_t> reply;
    if (command[4] == kFlashSpace) {
        // The core fills the reply and returns false when the range falls outside the flash, and
        // that becomes an out-of-range refusal.
        if (!core_.ReadFlashForHost(address, kBlockLength, reply))
            return core_.Refuse(sense::kOutOfRange, "DF 83: address outside the flash");
    } else if (command[4] == kMemorySpace) {
        // Reads byte by byte from consecutive addresses; address 0x100 reads 0x100 through 0x17F.
        for (std::uint32_t i = 0; i < kBlockLength; ++i) reply.push_back(core_.ReadMemory(address + i));
    } else {
        return core_.Refuse(sense::kInvalidField, "DF 83: unknown memory space");
    }
    return command.Reply(reply, kBlockLength);
}

Completion VendorCommands::ReadRegisters(const Command& command) {
    // A 32-bit register address at byte 5, followed by 128 consecutive register reads.
    const std::uint32_t address = command.Field32(5);
    std::array<std::uint8_t, kBlockLength> reply{};
    for (std::uint32_t i = 0; i < kBlockLength; ++i) reply[i] = core_.ReadRegister(address + i);
    return command.Reply(reply, kBlockLength);
}

Completion VendorCommands::WriteRegister(const Command& command) {
    // Same address field as the register read; the single value byte is byte 9.
    core_.WriteRegister(command.Field32(5), command[9]);
    return Completion::Good();
}

Completion VendorCommands::PokeMemory(const Command& command) {
    // A 16-bit memory address from byte 7, with byte 9 as the value.
    core_.WriteMemory(command.Field16(7), command[9]);
    return Completion::Good();
}

Completion VendorCommands::InfoBlock(const Command& command) {
    // Only the block with both selector bytes zero exists.
    if (command[7] != 0 || command[8] != 0) return core_.Refuse(sense::kInvalidField, "DF 89: unknown selectors");
    std::array<std::uint8_t, kBlockLength> reply{};
    // Each word is stored big-endian at offset 2*i, so word 0x1234 at i = 3 gives bytes 6 and 7
    // the values 0x12 and 0x34.
    for (std::size_t i = 0; i < core_.config().infoWords.size(); ++i) PutBe16(&reply[2 * i], core_.config().infoWords[i]);
    return command.Reply(reply, kBlockLength);
}

Completion VendorCommands::Handshake(const Command& command) {
    if (command[2] == 0x40) {  // saves what the memory pokes wrote
        // Sets the marker without checking any further command byte.
        core_.record().markerSaved = true;
        return Completion::Good();
    }
    if (command[2] != 0x0A) return core_.Refuse(sense::kInvalidField, "DF 00: unknown sub-command");
    if (command[3] == 0x00) {
        for (auto& byte : challenge_) {  // xorshift32: a new challenge every time
            challengeSeed_ ^= challengeSeed_ << 13;
            challengeSeed_ ^= challengeSeed_ >> 17;
            challengeSeed_ ^= challengeSeed_ << 5;
            // Byte i takes bits 11 to 18 of the state. The seed lasts for the object's lifetime
            // and is not touched by Reset, so each issue continues the sequence.
            byte = static_cast<std::uint8_t>(challengeSeed_ >> 11);
        }
        challengeIssued_ = true;
        return command.Reply(challenge_, kBlockLength);
    }
    // Byte 3 picks the step: 0x00 issues a challenge and 0x01 takes the answer.
    if (command[3] != 0x01) return core_.Refuse(sense::kInvalidField, "DF 00 0A: unknown direction");
    // The length check comes before the sequence check, so a short response does not use up a
    // pending challenge.
    if (!command.ReceivesExactly(kBlockLength))
        return core_.Refuse(sense::kInvalidField, "DF 00 0A 01: response is not 128 bytes");
    if (!challengeIssued_) return core_.Refuse(sense::kSequenceError, "DF 00 0A 01: no challenge issued");
    // Cleared before the comparison, so each challenge admits exactly one answer, right or wrong.
    challengeIssued_ = false;
    using namespace drive_constants;
    const std::uint16_t expected = HandshakeAnswer(core_.config().infoWords, challenge_[kHandshakeChallengeHigh],
                                                   challenge_[kHandshakeChallengeLow]);
    const auto response = command.DataOut();
    // The answer is read big-endian from its fixed offset in the 128 received bytes.
    const std::uint16_t answer = Be16(response.data() + kHandshakeAnswerOffset);
    if (answer != expected) {
        // A failed handshake is recorded as -1, so the record can tell it apart from one never
        // attempted.
        core_.record().handshake = -1;
        return core_.Refuse(sense::kInvalidParameter, "DF 00 0A 01: wrong handshake answer");
    }
    core_.record().handshake = 1;
    return Completion::Good(kBlockLength);
}

Completion VendorCommands::Closing(const Command& command) {
    const auto& guard = core_.config().closingGuard;
    // Byte 4 must be 0xF0, and bytes 10 and 11 must equal the two configured guard bytes.
    if (command[4] != 0xF0 || command[10] != guard[0] || command[11] != guard[1])
        return core_.Refuse(sense::kInvalidField, "DF 0A: wrong guard bytes");
    core_.record().closingCommand = true;
    return Completion::Good();
}

}  // namespace sim
