#pragma once
// The fields of the 240-byte extended inquiry reply that the transfer procedures read: the
// transfer flags, the encryption mode, the bank modulus, the range records and the boot
// firmware version. Offsets are into the reply buffer.

#include <cstdint>
#include <optional>

namespace atapi::extended_reply {

inline constexpr std::uint32_t kLengthOffset = 104;     // big-endian length of the extended data
inline constexpr std::uint16_t kMinimumExtendedLength = 10;  // a shorter length carries no transfer fields
inline constexpr std::uint32_t kFlashIdOffset = 106;    // 4 bytes
inline constexpr std::uint32_t kBankModulusOffset = 111;
inline constexpr std::uint32_t kFlagsOffset = 112;
inline constexpr std::uint32_t kEncryptionOffset = 114;
inline constexpr std::uint32_t kRecordCountOffset = 115;
inline constexpr std::uint32_t kRecordsOffset = 116;
inline constexpr std::uint32_t kRecordSize = 8;

// How the drive wants its firmware sent (flags byte).
struct TransferFlags {
    bool banked = false;        // bits 0..1 equal 1: 64 KiB banks, one commit each
    bool noProfile = false;     // bit 2: skip the profile download
    bool emptyProfile = false;  // bit 3: send only an empty profile
    bool reversed = false;      // bit 4: banks from the last to the first
};

inline TransferFlags FlagsOf(const std::uint8_t* reply) {
    const std::uint8_t flags = reply[kFlagsOffset];
    return {.banked = (flags & 0x03) == 1,
            .noProfile = (flags & 0x04) != 0,
            .emptyProfile = (flags & 0x08) != 0,
            .reversed = (flags & 0x10) != 0};
}

// Transfers are enciphered when the low four bits of the mode are 1, or 2 and above with bit 7 set.
inline bool TransfersEnciphered(const std::uint8_t* reply) {
    const std::uint8_t mode = reply[kEncryptionOffset];
    const std::uint8_t low = mode & 0x0F;
    return low == 1 || (low >= 2 && (mode & 0x80) != 0);
}

// The bank sent enciphered: the sum of the first two flash identification bytes, taken & 7
// when the modulus is above 8, else modulo the modulus. A modulus of 0 is no valid reply and
// names no bank.
inline std::optional<std::int32_t> EncipheredBankOf(const std::uint8_t* reply) {
    const std::uint32_t sum = std::uint32_t{reply[kFlashIdOffset]} + reply[kFlashIdOffset + 1];
    const std::uint8_t modulus = reply[kBankModulusOffset];
    if (modulus > 8) return static_cast<std::int32_t>(sum & 7);
    if (modulus == 0) return std::nullopt;
    return static_cast<std::int32_t>(sum % modulus);
}

inline std::uint8_t RecordCount(const std::uint8_t* reply) { return reply[kRecordCountOffset]; }

// Range record k: addresses whose flash contents may differ from the image (only kinds below 5
// count; kind 0 is the boot area).
struct RangeRecord {
    std::uint8_t kind = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

inline RangeRecord RecordAt(const std::uint8_t* reply, std::uint32_t k) {
    const std::uint8_t* record = reply + kRecordsOffset + k * kRecordSize;
    auto be24 = [](const std::uint8_t* at) { return std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2]; };
    return {.kind = record[0], .start = be24(record + 2), .end = be24(record + 5)};
}

// Where the boot firmware version (four characters) sits: right after the range records.
inline std::uint32_t BootVersionOffset(const std::uint8_t* reply) {
    return kRecordsOffset + kRecordSize * RecordCount(reply);
}

}  // namespace atapi::extended_reply
