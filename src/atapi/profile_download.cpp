// The flash-profile download: the drive-side routine for the drive's flash chip, framed with
// its key (and size), enciphered with a CMAC trailer when the drive asks for it, and sent in
// WRITE BUFFER chunks whose last one carries control 0x7F.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/profile_set.h"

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

int AtapiDevice::FindProfile(std::uint8_t id0, std::uint8_t id1, std::uint8_t id2, std::uint8_t id3) {
    return FindProfileEntry(id0, id1, id2, id3);
}

std::uint16_t AtapiDevice::ProfileSize(int entry) { return ProfileEntrySize(entry); }

std::uint8_t* AtapiDevice::LoadProfileBody(int entry) {
    const auto body = ProfileEntryBody(entry);
    if (body.empty() || body.size() > payload_.size) return nullptr;
    std::copy(body.begin(), body.end(), PayloadBuffer());
    return PayloadBuffer();
}

bool AtapiDevice::DownloadProfile(int chunkSize, const std::uint8_t* key, const std::uint8_t* chain, bool encrypted,
                                  bool emptyProfile, std::uint32_t profileLength, const std::uint8_t* profileData) {
    if (payload_.size < kPayloadCleared || reply_.size < kReplyCleared) return false;
    std::uint8_t* payload = PayloadBuffer();
    std::memset(payload, 0, kPayloadCleared);
    if (emptyProfile) return WriteBufferChunk(0, kEmptyProfileLength, kControlLastChunk);

    std::memset(ReplyBuffer(), 0, kReplyCleared);
    std::uint8_t id[4];
    if (ExtendedInquiry()) {
        std::memcpy(id, ReplyBuffer() + 106, 4);
    } else {
        if (!ReadFlashId()) return false;
        std::memcpy(id, ReplyBuffer(), 4);
    }

    // The body and its key: the caller's profile goes with the drive's own identification.
    int entry = -1;
    std::span<const std::uint8_t> body;
    std::uint8_t profileKey[4];
    if (profileLength != 0) {
        if (profileData == nullptr) return false;
        body = {profileData, profileLength};
        std::memcpy(profileKey, id, 4);
    } else {
        entry = FindProfile(id[0], id[1], id[2], id[3]);
        if (entry < 0) return false;
        body = ProfileEntryBody(entry);
        if (ProfileSize(entry) == 0 || body.size() != ProfileSize(entry)) return false;
        std::memcpy(profileKey, profile_data::kIndex[entry].key, 4);
    }
    const std::uint32_t header = static_cast<std::uint32_t>(profileLength != 0 ? 6 : HeaderLengthOf(entry));
    const std::uint32_t bodySize = static_cast<std::uint32_t>(body.size());

    // The framed profile, its padding and its trailer must fit the payload buffer; so must the
    // staging copy in the reply buffer.
    const std::uint64_t largest = std::uint64_t{header} + bodySize + 1 + kCipherBlock + cipher::kCmacTagLength;
    if (largest > payload_.size || largest > reply_.size) return false;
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
        cipher_.SetKey(key, chain, 16, 16);
        cipher_.EncryptBuffer(payload, payload, length, cipher::CRijndael::CBC);
        ComputeTrailer(payload, length, key, chain, payload + length);
        length += cipher::kCmacTagLength;
    }

    // The reply buffer keeps the framed profile while chunks of it pass through the payload buffer.
    std::uint8_t* staged = ReplyBuffer();
    std::memcpy(staged, payload, length);
    if (header == 4) return WriteBufferChunk(kFourByteProfileOffset, length, kControlData);
    const std::uint32_t chunk = static_cast<std::uint32_t>(chunkSize);
    if (chunk > length) return WriteBufferChunk(0, length, kControlLastChunk);
    for (std::uint32_t offset = 0;; offset += chunk) {
        const bool last = offset + chunk >= length;
        const std::uint32_t count = last ? length - offset : chunk;
        std::memcpy(payload, staged + offset, count);
        if (!WriteBufferChunk(offset, count, last ? kControlLastChunk : kControlData)) return false;
        if (last) return true;
    }
}

}  // namespace atapi
