// The CB/CC downloads: the drive's flash seen as 64 KiB blocks, the 32 KiB boot code at address
// 0 and the main firmware in blocks 3 to 29 (0x30000). The fixed-tag download enters its mode
// with one of four fixed tags and reopens the drive between the boot and the main part; the
// image-tag download takes its tag from the image and checks every main chunk by its word sum.
#include <algorithm>
#include <cstring>

#include "atapi/alternative_downloads.h"

#include "atapi/atapi_device.h"
#include "atapi/download_sums.h"
#include "atapi/image_formats.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

using image_format::kBootPartSize;
using image_format::kCombinedSize;
using image_format::kFixedTagFullSize;
using image_format::kMainPartSize;
constexpr std::uint32_t kBlockSize = image_format::kBankSize;
constexpr std::uint32_t kMainAddress = 0x30000;
constexpr std::uint8_t kFirstMainBlock = 3;
constexpr std::uint8_t kLastMainBlock = 29;
constexpr std::uint32_t kMainLength = 27 * kBlockSize;  // 1769472: blocks 3 to 29
constexpr std::uint32_t kBootCodeLength = 32 * 1024;
constexpr std::uint32_t kBootChecksumOffset = kBootCodeLength - 2;

constexpr std::uint32_t kMainChecksumOffset = kMainLength;  // inside a main part
constexpr std::uint32_t kMainTagOffset = kMainLength + 2;
constexpr std::uint32_t kMainRevisionOffset = kMainLength + 6;
constexpr std::uint32_t kMainHeaderChecksumOffset = 14;

// The drive-memory block whose two guard bytes the fixed-tag download clears first.
constexpr std::uint32_t kGuardBlockAddress = 0x20000;
constexpr std::uint16_t kGuardBlockLength = 4096;
constexpr std::uint32_t kGuardBytes[] = {192, 704};

constexpr std::uint8_t kIdentityAllocation = 96;

// Blocks 3 to 29 of a main part: each 64 KiB block in chunks with their word sums, then
// programmed. `main` is the main part's first byte (flash address 0x30000).
bool WriteMainBlocks(AtapiDevice& device, const std::uint8_t* main, std::uint32_t chunk) {
    for (std::uint32_t j = kFirstMainBlock; j <= kLastMainBlock; ++j) {
        for (std::uint32_t k = 0; k < kBlockSize / chunk; ++k) {
            const std::uint32_t address = j * kBlockSize + k * chunk;
            const std::uint8_t* data = main + (address - kMainAddress);
            std::memcpy(device.PayloadBuffer(), data, chunk);
            if (!device.Vendor().CbWriteRange(false, address, WordChecksum16(data, chunk), chunk)) return false;
        }
        if (!device.Vendor().CbProgramRange(false, j * kBlockSize, kBlockSize, true)) return false;
    }
    return true;
}

bool EraseMainBlocks(AtapiDevice& device, bool bootArea) {
    for (std::uint8_t block = kFirstMainBlock; block <= kLastMainBlock; ++block) {
        if (!device.Vendor().CbEraseRange(bootArea, block)) return false;
    }
    return true;
}

// The boot code with its tag in the payload buffer, written, checked and programmed.
bool WriteBootBlock(AtapiDevice& device, const std::uint8_t* bootPart, std::uint32_t chunk, bool last) {
    std::memcpy(device.PayloadBuffer(), bootPart, kBootPartSize);
    return device.Vendor().CbWriteRange(true, 0, 0, chunk) &&
           device.Vendor().CcBootBlockChecksum(BigEndianWord(bootPart + kBootChecksumOffset)) && EraseMainBlocks(device, true) &&
           device.Vendor().CbProgramRange(true, 0, kBootCodeLength, last);
}

bool ChunkFits(std::int32_t chunk, std::uint32_t limit, std::uint32_t payloadSize) {
    return chunk > 0 && static_cast<std::uint32_t>(chunk) <= std::min(limit, payloadSize);
}

}  // namespace

bool AlternativeDownloads::FixedTagDownload(std::span<const std::uint8_t> bytes, bool bootIncluded,
                                            std::int32_t chunkSize) {
    const std::uint8_t* const image = bytes.data();
    const auto size = static_cast<std::int32_t>(bytes.size());
    if (image == nullptr || device_.PayloadBufferSize() < kGuardBlockLength) return false;
    if (!vendor_.CcReadMemory(kGuardBlockAddress, kGuardBlockLength)) return false;
    std::memcpy(device_.PayloadBuffer(), device_.ReplyBuffer(), kGuardBlockLength);
    for (const std::uint32_t at : kGuardBytes) device_.PayloadBuffer()[at] = 0;
    vendor_.CbWriteMemory(kGuardBlockAddress, device_.PayloadBuffer(), kGuardBlockLength);

    std::uint8_t id[4];
    if (!vendor_.CcReadId(id) || !vendor_.CcEnterFixedMode(1)) return false;
    if (bootIncluded && size == kFixedTagFullSize && !FixedTagBootPart(image, chunkSize)) return false;

    // The drive comes back as a new device after it has taken the boot part (and even when it
    // was not sent): close it and open its slot again.
    const std::int16_t slot = device_.CurrentIndex();
    bool reopened = false;
    for (int attempt = 0; attempt < kReopenAttempts && !reopened; ++attempt) {
        device_.CloseDrive();
        HiTimer pause(device_.Clock());
        pause.WaitSeconds(kReopenPauseSeconds);
        reopened = device_.SelectDrive(slot);
    }
    if (!reopened || !vendor_.CcEnterFixedMode(1)) return false;

    bool written = false;
    if (size == kMainPartSize) {
        written = FixedTagMainPart(image, size, chunkSize);
    } else if (size == kFixedTagFullSize) {
        written = FixedTagMainPart(image + kMainAddress, size - static_cast<std::int32_t>(kMainAddress), chunkSize);
    }
    if (!written) return false;
    return vendor_.CcEnterFixedMode(0);
}

bool AlternativeDownloads::FixedTagBootPart(const std::uint8_t* image, std::int32_t chunkSize) {
    if (image == nullptr || !ChunkFits(chunkSize, kBootCodeLength, device_.PayloadBufferSize())) return false;
    const std::uint16_t checksum = BigEndianWord(image + kBootChecksumOffset);
    const auto chunk = static_cast<std::uint32_t>(chunkSize);
    for (std::uint32_t offset = 0; offset < kBootCodeLength; offset += chunk) {
        const std::uint32_t piece = std::min(chunk, kBootCodeLength - offset);
        std::memcpy(device_.PayloadBuffer(), image + offset, piece);
        if (!vendor_.CbWriteBoot(offset, piece)) return false;
    }
    if (!vendor_.CcBootChecksum(checksum)) return false;
    for (std::uint8_t block = kFirstMainBlock; block <= kLastMainBlock; ++block) {
        if (!vendor_.CbEraseBlock(block)) return false;
    }
    return vendor_.CbCommitBoot();
}

bool AlternativeDownloads::FixedTagMainPart(const std::uint8_t* data, std::int32_t length, std::int32_t chunkSize) {
    // The low 16 bits of a main part's length are 8 (the data is whole blocks, the checksum
    // word and 6 bytes follow); a part shorter than the main area holds no main firmware.
    if (data == nullptr || (length & 0xFFFF) != 8 || length < static_cast<std::int32_t>(kMainLength + 8)) return false;
    if (!ChunkFits(chunkSize, kBlockSize, device_.PayloadBufferSize())) return false;
    const auto total = static_cast<std::uint32_t>(length);
    // In a 1769480-byte part the checksum follows the data; in the longer one it sits one block
    // earlier (image offset 1966080 of the whole fixed-tag image).
    const std::uint32_t checksumAt = length == kMainPartSize ? total - 8 : total - 8 - kBlockSize;
    const std::uint16_t checksum = BigEndianWord(data + checksumAt);

    const auto chunk = static_cast<std::uint32_t>(chunkSize);
    for (std::uint32_t offset = 0; offset < total - 8;) {
        const std::uint32_t piece = std::min(total - 8 - offset, chunk);
        std::memcpy(device_.PayloadBuffer(), data + offset, piece);
        if (!vendor_.CbWriteMain(offset + kMainAddress, piece)) return false;
        offset += piece;
        if (offset >= kMainLength) break;
    }
    if (!vendor_.CcMainChecksum(checksum)) return false;
    for (std::uint8_t block = kFirstMainBlock; block <= kLastMainBlock; ++block) {
        if (!vendor_.CbEraseBlock(block)) return false;
    }
    for (std::uint8_t block = kFirstMainBlock; block <= kLastMainBlock; ++block) {
        if (!vendor_.CbProgramBlock(block)) return false;
    }
    return true;
}

bool AlternativeDownloads::ImageTagDownload(std::span<const std::uint8_t> bytes, bool keepMode, bool bootIncluded,
                                            std::int32_t chunkSize) {
    const std::uint8_t* const image = bytes.data();
    const auto size = static_cast<std::int32_t>(bytes.size());
    if (image == nullptr) return false;
    switch (size) {
        case kBootPartSize: return ImageTagBootOnly(image, chunkSize);
        case kMainPartSize: return ImageTagMainOnly(image, chunkSize);
        case kCombinedSize: break;
        default: return false;
    }
    if (!bootIncluded) return ImageTagMainOnly(image + kBootPartSize, chunkSize);
    if (!ChunkFits(chunkSize, kBootCodeLength, device_.PayloadBufferSize())) return false;

    const std::uint8_t* main = image + kBootPartSize;
    const std::uint8_t* tag = main + kMainTagOffset;
    if (!vendor_.CcEnterImageMode(1, tag) || !device_.Commands().Inquiry(false, false, 0, kIdentityAllocation)) return false;
    const auto chunk = static_cast<std::uint32_t>(chunkSize);
    if (!WriteBootBlock(device_, image, chunk, keepMode)) return false;
    if (!WriteMainBlocks(device_, main, chunk)) return false;
    if (!vendor_.CcImageChecksum(BigEndianWord(main + kMainChecksumOffset), 0)) return false;
    return keepMode || vendor_.CcEnterImageMode(0, tag);
}

bool AlternativeDownloads::ImageTagBootOnly(const std::uint8_t* image, std::int32_t chunkSize) {
    if (image == nullptr || !ChunkFits(chunkSize, kBootCodeLength, device_.PayloadBufferSize())) return false;
    if (!vendor_.CcEnterImageMode(1, image + kBootCodeLength)) return false;
    return WriteBootBlock(device_, image, static_cast<std::uint32_t>(chunkSize), false);
}

bool AlternativeDownloads::ImageTagMainOnly(const std::uint8_t* image, std::int32_t chunkSize) {
    if (image == nullptr || !ChunkFits(chunkSize, kBlockSize, device_.PayloadBufferSize())) return false;
    const std::uint8_t* tag = image + kMainTagOffset;
    if (!vendor_.CcEnterImageMode(1, tag) || !device_.Commands().Inquiry(false, false, 0, kIdentityAllocation)) return false;
    // The image names the drive it is for by characters 3 and 4 of its revision.
    if (std::memcmp(device_.ReplyBuffer() + 34, image + kMainRevisionOffset, 2) != 0) return false;

    // Their outcome shows in the steps that follow: a block that was not erased is not programmed.
    vendor_.CcImageChecksum(BigEndianWord(image + kMainHeaderChecksumOffset), 1);
    EraseMainBlocks(device_, false);

    if (!WriteMainBlocks(device_, image, static_cast<std::uint32_t>(chunkSize))) return false;
    return vendor_.CcImageChecksum(BigEndianWord(image + kMainChecksumOffset), 0) && vendor_.CcEnterImageMode(0, tag);
}

}  // namespace atapi
