// The flash-profile download: the drive-side routine for the drive's flash chip, framed with
// its key (and size), enciphered with a CMAC trailer when the drive asks for it, and sent in
// WRITE BUFFER chunks whose last one carries control 0x7F.
#include "atapi/profile_download.h"

#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/profile_set.h"
#include "atapi/standard_commands.h"
#include "cipher/rijndael.h"

namespace atapi {
namespace {

constexpr std::uint32_t kPayloadCleared = 32 * 1024;
constexpr std::uint32_t kReplyCleared = 512;
constexpr std::uint32_t kEmptyProfileLength = 16;
constexpr std::uint32_t kFourByteProfileOffset = 0x80000;
constexpr std::uint8_t kControlData = 0x00;
constexpr std::uint8_t kControlLastChunk = 0x7F;
constexpr std::uint32_t kCipherBlock = 16;

// Entries 0 and 1 go with a 4-byte header (key only) to offset 0x80000; all others with a
// 6-byte header (key and size). Entries 2 to 4 are sent with their header but a length that
// leaves it out, so their last header-length bytes stay behind.
int HeaderLengthOf(int entry) { return entry >= 0 && entry < 2 ? 4 : 6; }
bool LengthLeavesOutHeader(int entry) { return entry >= 2 && entry <= 4; }

}  // namespace

bool ProfileDownload::Download(int chunkSize, const std::uint8_t* key, const std::uint8_t* chain, bool encrypted,
                               bool emptyProfile, std::span<const std::uint8_t> external) {
    if (device_.PayloadBufferSize() < kPayloadCleared || device_.ReplyBufferSize() < kReplyCleared) return false;
    StandardCommands commands(device_);
    std::uint8_t* payload = device_.PayloadBuffer();
    std::memset(payload, 0, kPayloadCleared);
    if (emptyProfile) return commands.WriteBufferChunk(0, kEmptyProfileLength, kControlLastChunk);

    std::memset(device_.ReplyBuffer(), 0, kReplyCleared);
    std::uint8_t id[4];
    if (device_.ExtendedInquiry()) {
        std::memcpy(id, device_.ReplyBuffer() + 106, 4);
    } else {
        if (!device_.ReadFlashId()) return false;
        std::memcpy(id, device_.ReplyBuffer(), 4);
    }

    // The body and its key: the caller's profile goes with the drive's own identification.
    int entry = -1;
    std::span<const std::uint8_t> body;
    std::uint8_t profileKey[4];
    if (!external.empty()) {
        body = external;
        std::memcpy(profileKey, id, 4);
    } else {
        entry = FindProfileEntry(id[0], id[1], id[2], id[3]);
        if (entry < 0) return false;
        body = ProfileEntryBody(entry);
        if (ProfileEntrySize(entry) == 0 || body.size() != ProfileEntrySize(entry)) return false;
        std::memcpy(profileKey, profile_data::kIndex[entry].key, 4);
    }
    const std::uint32_t header = static_cast<std::uint32_t>(!external.empty() ? 6 : HeaderLengthOf(entry));
    const std::uint32_t bodySize = static_cast<std::uint32_t>(body.size());

    // The framed profile, its padding and its trailer must fit the payload buffer; so must the
    // staging copy in the reply buffer.
    const std::uint64_t largest = std::uint64_t{header} + bodySize + 1 + kCipherBlock + cipher::kCmacTagLength;
    if (largest > device_.PayloadBufferSize() || largest > device_.ReplyBufferSize()) return false;
    if (chunkSize <= 0) return false;

    std::memcpy(payload, profileKey, 4);
    if (header == 6) {
        payload[4] = static_cast<std::uint8_t>(bodySize >> 8);
        payload[5] = static_cast<std::uint8_t>(bodySize);
    }
    std::copy(body.begin(), body.end(), payload + header);
    std::uint32_t padded = bodySize;
    if (padded % 2 != 0) payload[header + padded++] = 0;
    std::uint32_t length = LengthLeavesOutHeader(entry) ? padded : padded + header;

    if (encrypted) {
        const std::uint32_t whole = (length + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
        std::memset(payload + length, 0, whole - length);
        length = whole;
        cipher::CRijndael cipher;
        cipher.SetKey(key, chain, 16, 16);
        cipher.EncryptBuffer(payload, payload, length, cipher::CRijndael::CBC);
        cipher::Cmac128(key, payload, length, payload + length);
        length += cipher::kCmacTagLength;
    }

    // The reply buffer keeps the framed profile while chunks of it pass through the payload buffer.
    std::uint8_t* staged = device_.ReplyBuffer();
    std::memcpy(staged, payload, length);
    if (header == 4) return commands.WriteBufferChunk(kFourByteProfileOffset, length, kControlData);
    const std::uint32_t chunk = static_cast<std::uint32_t>(chunkSize);
    if (chunk > length) return commands.WriteBufferChunk(0, length, kControlLastChunk);
    for (std::uint32_t offset = 0;; offset += chunk) {
        const bool last = offset + chunk >= length;
        const std::uint32_t count = last ? length - offset : chunk;
        std::memcpy(payload, staged + offset, count);
        if (!commands.WriteBufferChunk(offset, count, last ? kControlLastChunk : kControlData)) return false;
        if (last) return true;
    }
}

}  // namespace atapi
