/*
 * Carries out the three vendor download protocols of the simulated drive. Execute routes F2, FD,
 * F0 and FA by the firmware's family bits and the open mode. Each handler checks its CDB fields
 * and collects chunk data in data_; once the image is complete and its sums agree, Program copies
 * it to flash from address 0, counts the download, advances the clock and requests a reboot.
 * Refusals inside a tagged or model-tag download go through Abandon, which clears all state, so
 * the host must begin again with the opening command.
 */
#include "sim/download_commands.h"

#include <algorithm>

namespace sim {
namespace {

// Every tagged and model-tag chunk must carry exactly this many bytes.
constexpr std::uint32_t kChunkLength = 16384;

// The model-tag image end needs 16 bytes in the range 20 to 126 inclusive.
bool ModelTagPrintable(std::uint8_t byte) { return byte >= 20 && byte <= 126; }

}  // namespace

// The sum wraps modulo 65536: the bytes FF FF 02 give 0x01FE + 2 = 0x0200.
std::uint16_t AdditiveSum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint16_t>(sum + data[i]);
    return sum;
}

// The rotation comes before each add: for the bytes 01 02 the sum goes 0, then 1, then rotates to
// 0x8000 and adds 2 for 0x8002.
std::uint16_t RotatingSum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum = static_cast<std::uint16_t>((sum >> 1) | (sum << 15));
        sum = static_cast<std::uint16_t>(sum + data[i]);
    }
    return sum;
}

// firstSums_ is left alone because each protocol sets it again at its first chunk.
void DownloadCommands::Reset() {
    mode_ = Mode::None;
    data_.clear();
    received_.clear();
    expectedIndex_ = 0;
    chunkCount_ = 0;
}

// Clears the download before refusing, so no partial image survives the error.
Completion DownloadCommands::Abandon(Sense why, const std::string& reason) {
    Reset();
    return core_.Refuse(why, reason);
}

Completion DownloadCommands::Execute(const Command& command) {
    const std::uint32_t families = core_.config().families;
    // An opcode whose family bit is off falls through to the invalid-opcode refusal, as does any
    // opcode not listed.
    switch (command[0]) {
        case 0xF2:
            if ((families & kFamilyChecked) == 0) break;
            return Checked(command);
        case 0xFD:
            if ((families & kFamilyTagged) == 0) break;
            return Unlock(command);
        case 0xF0:
            if ((families & kFamilyModelTag) == 0) break;
            return OpenModelTag(command);
        case 0xFA:
            // FA is routed by the open mode first. Without an open download it gets a sequence
            // error, but only when the tagged or model-tag family is enabled.
            if (mode_ == Mode::Tagged) return TaggedChunk(command);
            if (mode_ == Mode::ModelTag) return ModelTagChunk(command);
            if ((families & (kFamilyTagged | kFamilyModelTag)) == 0) break;
            return core_.Refuse(sense::kSequenceError, "FA: no download opened");
        default: break;
    }
    return core_.Refuse(sense::kInvalidOpcode, "download: not supported by this firmware");
}

// Only the first length bytes of flash are overwritten; the rest keep their contents. Callers keep
// length within data_ and the flash size.
Completion DownloadCommands::Program(std::uint32_t length, Completion answer) {
    auto& flash = core_.flash();
    std::copy_n(data_.begin(), length, flash.begin());
    ++core_.record().downloads;
    core_.clock().Advance(core_.config().commitSeconds);
    core_.RequestReboot();
    Reset();
    return answer;
}

Completion DownloadCommands::Checked(const Command& command) {
    switch (command[1]) {
        case 0x01:
            Reset();
            mode_ = Mode::Checked;
            // F2 01 drops any download in progress and starts a zero-filled image of the flash's
            // size with no byte marked received.
            data_.assign(core_.flashSize(), 0);
            received_.assign(core_.flashSize(), false);
            return Completion::Good();
        case 0x03:
            if (mode_ != Mode::Checked) {
                // On a drive whose revision begins with '0', the first F2 03 opens the checked
                // download itself.
                if (core_.identity().Revision()[0] != '0')
                    return core_.Refuse(sense::kSequenceError, "F2 03: checked download not begun (F2 01)");
                mode_ = Mode::Checked;
                data_.assign(core_.flashSize(), 0);
                received_.assign(core_.flashSize(), false);
            }
            return CheckedChunk(command);
        case 0x04: return CheckedFinish(command);
        default: return core_.Refuse(sense::kInvalidField, "F2: unknown sub-command");
    }
}

Completion DownloadCommands::CheckedChunk(const Command& command) {
    // CDB bytes 2..5 give the offset; bytes 8..9 give the data length, which includes the trailing
    // two-byte sum.
    const std::uint32_t offset = command.Field32(2);
    const std::uint32_t withSum = command.Field16(8);
    // A minimum of 3 guarantees at least one data byte besides the sum.
    if (withSum < 3 || !command.ReceivesExactly(withSum))
        return core_.Refuse(sense::kInvalidField, "F2 03: data phase differs from the CDB length");
    const std::uint32_t length = withSum - 2;
    // The addition is done in 64 bits, so an offset near 2^32 cannot wrap past the check.
    if (std::uint64_t{offset} + length > data_.size()) return core_.Refuse(sense::kOutOfRange, "F2 03: beyond the flash");
    const auto data = command.DataOut();
    // The sum follows the data, low byte first. With withSum 6, there are 4 data bytes, the low
    // byte is data[4] and the high byte is data[5].
    const std::uint16_t sum = static_cast<std::uint16_t>(data[length] | (data[length + 1] << 8));
    if (sum != AdditiveSum16(data.data(), length)) return core_.Refuse(sense::kInvalidParameter, "F2 03: byte sum does not match");
    // Chunks may arrive in any order, and an overlapping chunk overwrites earlier bytes. A refused
    // chunk leaves the download open.
    std::copy_n(data.begin(), length, data_.begin() + offset);
    std::fill_n(received_.begin() + offset, length, true);
    return Completion::Good(withSum);
}

Completion DownloadCommands::CheckedFinish(const Command& command) {
    if (mode_ != Mode::Checked) return core_.Refuse(sense::kSequenceError, "F2 04: no checked download");
    if (command[11] != 1) return core_.Refuse(sense::kInvalidField, "F2 04: byte 11 is not 1");
    // CDB bytes 6..9 give the image size. Bytes received beyond it are ignored.
    const std::uint32_t size = command.Field32(6);
    if (size == 0 || size > data_.size()) return Abandon(sense::kInvalidField, "F2 04: size outside the flash");
    if (!std::all_of(received_.begin(), received_.begin() + size, [](bool b) { return b; }))
        return Abandon(sense::kSequenceError, "F2 04: data missing below the total size");
    return Program(size, Completion::Good());
}

Completion DownloadCommands::Unlock(const Command& command) {
    const std::string& tag = core_.config().taggedUnlockTag;
    // A wrong tag abandons whatever download was open, including a checked one.
    const bool tagMatches = command[1] == 0xF1 && tag.size() == 4 && std::equal(tag.begin(), tag.end(), &command.cdb()[2]);
    if (!tagMatches) return Abandon(sense::kInvalidField, "FD F1: wrong unlock tag");
    Reset();
    mode_ = Mode::Tagged;
    return Completion::Good();
}

Completion DownloadCommands::TaggedChunk(const Command& command) {
    // Bytes 1..4 hold both sums: the additive sum in bytes 1..2 and the rotating sum in 3..4.
    // Bytes 7..10 must repeat them.
    const std::uint32_t sums = command.Field32(1);
    if (command[6] != 1 || command.Field16(7) != command.Field16(1) || command.Field16(9) != command.Field16(3))
        return Abandon(sense::kInvalidField, "FA: repeated sums differ or byte 6 is not 1");
    const std::uint32_t index = command[5];
    const std::uint32_t count = command[11];
    if (count == 0) return Abandon(sense::kInvalidField, "FA: chunk count 0");
    // The first chunk fixes the count and sums for the rest. With the default 2 MiB flash, 128
    // chunks fit, since 128 × 16384 = 2 MiB, but 129 are refused.
    if (expectedIndex_ == 0) {
        chunkCount_ = count;
        firstSums_ = sums;
        if (std::uint64_t{count} * kChunkLength > core_.flashSize()) return Abandon(sense::kInvalidField, "FA: more chunks than the flash holds");
    }
    if (index != expectedIndex_) return Abandon(sense::kSequenceError, "FA: chunk out of order");
    if (count != chunkCount_ || sums != firstSums_) return Abandon(sense::kInvalidField, "FA: count or sums changed between chunks");
    if (!command.ReceivesExactly(kChunkLength)) return Abandon(sense::kInvalidField, "FA: chunk is not 16384 bytes");
    const auto data = command.DataOut();
    data_.insert(data_.end(), data.begin(), data.end());
    ++expectedIndex_;
    // Earlier chunks are acknowledged without checking; the sums are compared only once the last
    // chunk has arrived.
    if (expectedIndex_ < chunkCount_) return Completion::Good(kChunkLength);

    // The image is always count × 16384 bytes long.
    const auto length = static_cast<std::uint32_t>(data_.size());
    if (AdditiveSum16(data_.data(), length) != command.Field16(1) || RotatingSum16(data_.data(), length) != command.Field16(3))
        return Abandon(sense::kInvalidParameter, "FA: sums do not match the data");
    return Program(length, Completion::Good(kChunkLength));
}

Completion DownloadCommands::OpenModelTag(const Command& command) {
    const std::string& tag = core_.config().modelTag;
    const bool tagMatches = command[1] == 0x00 && command[11] == 0xAA && tag.size() == 9 &&
                            std::equal(tag.begin(), tag.end(), &command.cdb()[2]);
    if (!tagMatches) return Abandon(sense::kInvalidField, "F0: wrong model tag");
    Reset();
    mode_ = Mode::ModelTag;
    std::array<std::uint8_t, 32> reply{};
    const auto& inquiry = core_.identity().inquiry;
    std::copy(inquiry.begin() + 8, inquiry.begin() + 36, reply.begin());
    return command.Reply(reply, static_cast<std::uint32_t>(reply.size()));
}

Completion DownloadCommands::ModelTagChunk(const Command& command) {
    // CDB bytes 1..4 hold the 32-bit group sum, and bytes 7..10 must repeat it.
    const std::uint32_t sum = command.Field32(1);
    if (command[6] != 1 || command[11] != 0xAA || command.Field32(7) != sum)
        return Abandon(sense::kInvalidField, "FA: repeated sum differs, or byte 6 or 11 wrong");
    const std::uint8_t position = command[5];
    // The first chunk must be marked 00, or 10 for an image of a single chunk. Later chunks must
    // be FF or 10, and nothing limits how many FF chunks there are.
    const bool first = data_.empty();
    const bool last = position == 0x10;
    if (first ? (position != 0x00 && !last) : (position != 0xFF && !last))
        return Abandon(sense::kSequenceError, "FA: chunk marked out of order");
    if (first) firstSums_ = sum;
    if (sum != firstSums_) return Abandon(sense::kInvalidField, "FA: sum changed between chunks");
    if (!command.ReceivesExactly(kChunkLength)) return Abandon(sense::kInvalidField, "FA: chunk is not 16384 bytes");
    if (data_.size() + kChunkLength > core_.flashSize()) return Abandon(sense::kInvalidField, "FA: more data than the flash holds");
    const auto data = command.DataOut();
    data_.insert(data_.end(), data.begin(), data.end());
    if (!last) return Completion::Good(kChunkLength);

    // The last chunk is sent whole; the image ends where the sum of its 4-byte groups matches
    // and its last 16 bytes are printable.
    const std::size_t groups = data_.size() / 4;
    // prefix[k] holds the wrapping 32-bit sum of the first k big-endian groups. For example, the
    // group 00 00 01 02 adds 0x102.
    std::vector<std::uint32_t> prefix(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint8_t* p = &data_[4 * g];
        prefix[g + 1] = prefix[g] + ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]);
    }
    const std::size_t lastChunkStart = data_.size() - kChunkLength;
    // The search runs downward from the full length through the last chunk only, and the largest
    // end that passes wins. Because end / 4 rounds down, an end that is not a multiple of 4 is
    // tested against the sum of the whole groups before it.
    for (std::size_t end = data_.size(); end > lastChunkStart && end >= 16; --end) {
        if (prefix[end / 4] != sum) continue;
        if (std::all_of(data_.begin() + static_cast<std::ptrdiff_t>(end - 16), data_.begin() + static_cast<std::ptrdiff_t>(end), ModelTagPrintable))
            return Program(static_cast<std::uint32_t>(end), Completion::Good(kChunkLength));
    }
    return Abandon(sense::kInvalidParameter, "FA: no image end matches the sum and a printable tag");
}

}  // namespace sim
