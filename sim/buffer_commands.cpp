/*
 * Keeps a flash-sized staging copy, with a per-byte staged bitmap and a count of staged bytes.
 * WRITE BUFFER data chunks fill it, and a commit programs the staged bytes into the DriveCore
 * flash and then requests a reboot. Execute sends opcode 0x3B to WriteBuffer and every other
 * opcode to ReadBuffer, and WriteBuffer picks staging, profile completion or commit by the control
 * byte. Commit refuses until AcceptProfile has taken a flash profile, by the single-command path
 * or the chunked one, unless the configuration waives the profile. Reset, also run by the
 * constructor, clears all of this state.
 */
#include "sim/buffer_commands.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace {

// Staging addresses are bank x kBankSize + offset; bank 2, offset 0x100 gives 0x20100.
constexpr std::uint32_t kBankSize = 64 * 1024;
// Largest READ BUFFER F0h length accepted when the configuration does not allow long flash reads.
constexpr std::uint32_t kFlashBlock = 128;
constexpr std::uint32_t kFourByteProfileOffset = 0x80000;
constexpr std::uint8_t kControlData = 0x00;
constexpr std::uint8_t kControlProfileEnd = 0x7F;
constexpr std::uint8_t kControlCommit = 0x80;
constexpr std::uint8_t kControlCommitWithBoot = 0xA0;
// Bits of transferFlags, honoured only when extendedInquiry is set: one lets Commit go ahead
// without a profile, the other lets an all-zero 16-byte profile count as accepted.
constexpr std::uint8_t kFlagSkipProfile = 0x04;
constexpr std::uint8_t kFlagEmptyProfile = 0x08;

// Formats the first four bytes as eight hex digits for refusal messages; the span must hold at
// least four bytes.
std::string Hex4(std::span<const std::uint8_t> id) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", id[0], id[1], id[2], id[3]);
    return text;
}

}  // namespace

BufferCommands::BufferCommands(DriveCore& core) : core_(core) { Reset(); }

void BufferCommands::Reset() {
    // Both are sized to the flash at reset, so a staging address is the same address in the flash.
    staging_.assign(core_.flashSize(), 0);
    staged_.assign(core_.flashSize(), false);
    stagedCount_ = 0;
    // Clearing this makes a reboot hide earlier staging from buffer-1 readback under the Plain
    // revision scheme.
    stagedSinceBoot_ = false;
    currentBank_ = 0;
    profileAccepted_ = false;
}

Completion BufferCommands::Execute(const Command& command) {
    return command[0] == 0x3B ? WriteBuffer(command) : ReadBuffer(command);
}

Completion BufferCommands::WriteBuffer(const Command& command) {
    if ((core_.config().families & kFamilyWriteBuffer) == 0)
        return core_.Refuse(sense::kInvalidOpcode, "WRITE BUFFER: not supported by this firmware");
    // The mode is the low five bits of CDB byte 1; a wrong mode or buffer is refused before the
    // control byte is read.
    if ((command[1] & 0x1F) != 5 || command[2] != 1)
        return core_.Refuse(sense::kInvalidField, "WRITE BUFFER: only mode 5 on buffer 1");
    const std::uint32_t offset = command.Field24(3);
    const std::uint32_t length = command.Field24(6);
    const std::uint8_t bank = command[10];
    switch (command[9]) {
        case kControlData:
            // Only a nonempty data command at bank 0, offset 0x80000, sent while nothing is
            // staged, is taken as a whole 4-byte-framed profile. It is never staged, so it cannot
            // reach the flash. After anything has been staged, the same address is staged like
            // ordinary data.
            if (offset == kFourByteProfileOffset && bank == 0 && stagedCount_ == 0 && length > 0) {
                if (!command.ReceivesExactly(length))
                    return core_.Refuse(sense::kInvalidField, "profile: data phase differs from the CDB length");
                const auto data = command.DataOut();
                const Completion done = AcceptProfile({data.begin(), data.end()}, 4);
                return done.good() ? Completion::Good(length) : done;
            }
            // The bank is widened before multiplying; bank 255 at the largest 24-bit offset still
            // fits in 32 bits, and Stage checks the end against the staging size.
            return Stage(command, std::uint32_t{bank} * kBankSize + offset, length);
        case kControlProfileEnd: return FinishProfile(command);
        case kControlCommit: return Commit(command, false);
        case kControlCommitWithBoot: return Commit(command, true);
        default: return core_.Refuse(sense::kInvalidField, "WRITE BUFFER: unknown control byte");
    }
}

Completion BufferCommands::Stage(const Command& command, std::uint32_t address, std::uint32_t length) {
    // The sum is formed in 64 bits so that a large offset plus length cannot wrap past the range
    // check.
    if (!command.ReceivesExactly(length))
        return core_.Refuse(sense::kInvalidField, "WRITE BUFFER: data phase differs from the CDB length");
    if (std::uint64_t{address} + length > staging_.size())
        return core_.Refuse(sense::kOutOfRange, "WRITE BUFFER: beyond the flash");
    // This is set before the zero-length return, so even an empty transfer selects the bank that
    // buffer-1 readback uses.
    currentBank_ = command[10];
    if (length == 0) return Completion::Good(0);
    const auto data = command.DataOut();
    std::copy(data.begin(), data.end(), staging_.begin() + address);
    // Only bytes not yet marked are counted, so stagedCount_ holds distinct addresses: writing
    // bytes 0..99 twice leaves it at 100.
    for (std::uint32_t i = address; i < address + length; ++i) {
        if (!staged_[i]) {
            staged_[i] = true;
            ++stagedCount_;
        }
    }
    stagedSinceBoot_ = true;
    return Completion::Good(length);
}

Completion BufferCommands::FinishProfile(const Command& command) {
    const std::uint32_t offset = command.Field24(3);
    const std::uint32_t length = command.Field24(6);
    // The 6-byte-framed profile lives in bank 0, so the offset is used directly as the staging
    // address.
    if (command[10] != 0) return core_.Refuse(sense::kInvalidField, "profile: bank byte set");
    const Completion staged = Stage(command, offset, length);
    if (!staged.good()) return staged;
    const std::uint32_t end = offset + length;
    // Every byte from 0 to the end of this last chunk must have been staged by earlier data
    // commands; any gap means a chunk is missing.
    for (std::uint32_t i = 0; i < end; ++i) {
        if (!staged_[i]) return core_.Refuse(sense::kSequenceError, "profile: chunks missing before the last one");
    }
    std::vector<std::uint8_t> framed(staging_.begin(), staging_.begin() + end);
    // The profile is unstaged before validation, so it is never programmed. It stays unstaged even
    // if AcceptProfile refuses it. Each of these bytes was just checked as staged, so subtracting
    // end keeps stagedCount_ exact.
    for (std::uint32_t i = 0; i < end; ++i) staged_[i] = false;
    stagedCount_ -= end;
    const Completion done = AcceptProfile(std::move(framed), 6);
    // On success the result is the last chunk's completion from Stage.
    return done.good() ? staged : done;
}

Completion BufferCommands::AcceptProfile(std::vector<std::uint8_t> framed, std::size_t headerLength) {
    // The empty profile is exactly 16 zero bytes, and it is recognised before any deciphering.
    const bool empty = framed.size() == 16 && std::all_of(framed.begin(), framed.end(), [](std::uint8_t b) { return b == 0; });
    if (empty) {
        if (!core_.config().extendedInquiry || (core_.config().transferFlags & kFlagEmptyProfile) == 0)
            return core_.Refuse(sense::kParameterValueInvalid, "profile: empty profile, but this drive needs its flash profile");
        profileAccepted_ = true;
        return Completion::Good();
    }
    if (core_.Enciphers()) {
        // The data must be whole 16-byte blocks, the last one being the trailer. For example, 48
        // bytes give a 32-byte body and a 16-byte trailer. At least 32 bytes are required, so the
        // body is never empty.
        if (framed.size() < 32 || framed.size() % 16 != 0)
            return core_.Refuse(sense::kInvalidParameter, "profile: enciphered profile is not whole blocks plus a trailer");
        const std::size_t body = framed.size() - 16;
        if (!core_.TrailerMatches({framed.data(), body}, {framed.data() + body, 16}))
            return core_.Refuse(sense::kInvalidParameter, "profile: trailer does not match");
        // The trailer is dropped and the body is deciphered in place, so the checks below see
        // plaintext.
        framed.resize(body);
        core_.Decipher(framed);
    }
    // headerLength is 4 or 6 depending on the framing, and at least one byte must follow it; a
    // 4-byte-framed profile needs 5 bytes or more.
    if (framed.size() <= headerLength) return core_.Refuse(sense::kInvalidParameter, "profile: no body");
    const auto& id = core_.config().flashId;
    // The leading bytes of the profile must equal the configured flash id.
    if (!std::equal(id.begin(), id.end(), framed.begin()))
        return core_.Refuse(sense::kParameterValueInvalid,
                            "profile: key " + Hex4(framed) + " does not match flash id " + Hex4(id));
    profileAccepted_ = true;
    return Completion::Good();
}

bool BufferCommands::ProfileSatisfied() const {
    const auto& config = core_.config();
    if (config.extendedInquiry && (config.transferFlags & kFlagSkipProfile) != 0) return true;
    return profileAccepted_;
}

Completion BufferCommands::Commit(const Command& command, bool bootArea) {
    // A commit's data phase is either empty or exactly the 16-byte trailer.
    const bool withTrailer = command.ReceivesExactly(16);
    if (!withTrailer && !command.ReceivesExactly(0))
        return core_.Refuse(sense::kInvalidField, "commit: data phase is neither empty nor a 16-byte trailer");
    if (command.Field24(3) != 0 || command.Field24(6) != 0)
        return core_.Refuse(sense::kInvalidField, "commit: offset or length set");
    if (core_.config().faults.refuseCommit) return core_.Refuse(sense::kWriteError, "commit: refused (fault)");
    // Because of this ordering, a commit with nothing staged reports that error before reporting a
    // missing profile.
    if (stagedCount_ == 0) return core_.Refuse(sense::kSequenceError, "commit: nothing staged");
    if (!ProfileSatisfied()) return core_.Refuse(sense::kSequenceError, "commit: no flash profile accepted");

    // The enciphered bank: staged whole, authenticated by the trailer, then deciphered.
    std::vector<std::uint8_t> image = staging_;
    if (core_.Enciphers()) {
        const std::uint64_t first = std::uint64_t{core_.EncipheredBank()} * kBankSize;
        std::uint32_t stagedInBank = 0;
        // Counts the staged bytes of the enciphered bank, clipped to the staging size. If none are
        // staged, the bank is not touched and no trailer is needed.
        for (std::uint64_t a = first; a < first + kBankSize && a < staged_.size(); ++a) stagedInBank += staged_[a];
        if (stagedInBank != 0) {
            if (stagedInBank != kBankSize)
                return core_.Refuse(sense::kInvalidParameter, "commit: enciphered bank only partly staged");
            if (!withTrailer) return core_.Refuse(sense::kInvalidParameter, "commit: enciphered bank without trailer");
            const auto trailer = command.DataOut();
            // The trailer is checked against the ciphertext in staging_. Only the copy in image is
            // deciphered, so buffer-1 readback still returns the enciphered bytes.
            if (!core_.TrailerMatches({staging_.data() + first, kBankSize}, trailer))
                return core_.Refuse(sense::kInvalidParameter, "commit: trailer does not match the enciphered bank");
            core_.Decipher({image.data() + first, kBankSize});
        }
    }

    auto& flash = core_.flash();
    // Staged bytes below bootEnd are skipped. With control 0xA0 bootEnd is 0, so every staged byte
    // is written; with 0x80 the boot area keeps its old flash contents.
    const std::uint32_t bootEnd = bootArea ? 0 : core_.config().bootAreaSize;
    // Under the lieCommit fault nothing is programmed or counted. Staging is still cleared, the
    // clock still advances, a reboot is still requested and the command still succeeds.
    const bool programs = !core_.config().faults.lieCommit;
    for (std::uint32_t a = 0; programs && a < flash.size(); ++a) {
        if (staged_[a] && a >= bootEnd) flash[a] = image[a];
    }
    std::fill(staged_.begin(), staged_.end(), false);
    stagedCount_ = 0;
    if (programs) ++core_.record().commits;
    core_.clock().Advance(core_.config().commitSeconds);
    core_.RequestReboot();
    return Completion::Good(withTrailer ? 16 : 0);
}

Completion BufferCommands::ReadBuffer(const Command& command) {
    const std::uint8_t mode = command[1] & 0x1F;
    const std::uint8_t buffer = command[2];
    const std::uint32_t offset = command.Field24(3);
    const std::uint32_t length = command.Field24(6);
    if (mode != 1) return core_.Refuse(sense::kInvalidField, "READ BUFFER: only mode 1");
    if (buffer == 0xF0) {
        if (!core_.config().bufferF0) return core_.Refuse(sense::kInvalidField, "READ BUFFER: no buffer F0h");
        // Without longFlashReads one F0h read is limited to a single 128-byte block;
        // ReadFlashForHost decides whether the range itself is valid.
        if (!core_.config().longFlashReads && length > kFlashBlock)
            return core_.Refuse(sense::kInvalidField, "READ BUFFER F0h: more than one block");
        std::vector<std::uint8_t> reply;
        if (!core_.ReadFlashForHost(offset, length, reply))
            return core_.Refuse(sense::kOutOfRange, "READ BUFFER F0h: range outside the flash or not whole blocks");
        return command.Reply(reply, length);
    }
    if (buffer != 1) return core_.Refuse(sense::kInvalidField, "READ BUFFER: unknown buffer");
    if (core_.config().revisionScheme == RevisionScheme::Plain && !stagedSinceBoot_)
        return core_.Refuse(sense::kInvalidField, "READ BUFFER: nothing staged");
    // Reads the bank last selected by Stage: after writes to bank 1, offset 0x10 reads staging
    // address 0x10010.
    const std::uint64_t address = std::uint64_t{currentBank_} * kBankSize + offset;
    if (address + length > staging_.size()) return core_.Refuse(sense::kOutOfRange, "READ BUFFER: beyond the staging area");
    std::vector<std::uint8_t> reply(staging_.begin() + static_cast<std::ptrdiff_t>(address),
                                    staging_.begin() + static_cast<std::ptrdiff_t>(address + length));
    // An injected corruption flips the low bit of the middle byte; a length of 10 alters reply[5].
    if (length > 0 && core_.TakeReadbackCorruption()) reply[length / 2] ^= 0x01;
    return command.Reply(reply, length);
}

}  // namespace sim
