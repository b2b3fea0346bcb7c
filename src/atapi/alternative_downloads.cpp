// Two vendor downloads for drive families that do not take the WRITE BUFFER transfer: the
// checked download (F2: 4096-byte chunks, each with its byte sum) and the tagged download (FD F1
// unlock, then FA chunks of 16384 bytes carrying the image's two sums).
#include <cstring>

#include "atapi/alternative_downloads.h"

#include "atapi/atapi_device.h"
#include "atapi/download_sums.h"

namespace atapi {
namespace {

constexpr std::int32_t kCheckedChunk = 4096;
constexpr int kCheckedPasses = 3;

// A tagged image: a 36-byte header that is not sent, the data, and a 4-byte trailer with the
// additive and the rotating sum of the data, both little-endian.
constexpr std::int32_t kTaggedHeader = 36;
constexpr std::int32_t kTaggedTrailer = 4;
constexpr std::int32_t kTaggedMinimumSize = 40;
constexpr std::uint32_t kTaggedChunk = 16384;
constexpr std::uint8_t kStandardInquiryAllocation = 100;

}  // namespace

bool AlternativeDownloads::CheckedDownload(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* const image = bytes.data();
    const auto size = static_cast<std::int32_t>(bytes.size());
    if (image == nullptr || device_.PayloadBufferSize() < kCheckedChunk + 2) return false;
    if (device_.CurrentIdentity().revision[0] != '0' && !vendor_.BeginCheckedDownload()) return false;

    const std::int32_t chunks = size / kCheckedChunk;
    bool sent = false;
    for (int pass = 0; pass < kCheckedPasses && !sent; ++pass) {
        sent = true;
        for (std::int32_t j = 0; j < chunks; ++j) {
            std::memset(device_.PayloadBuffer(), 0, kCheckedChunk);
            std::memcpy(device_.PayloadBuffer(), image + j * kCheckedChunk, kCheckedChunk);
            if (!vendor_.WriteCheckedChunk(static_cast<std::uint32_t>(j * kCheckedChunk), kCheckedChunk)) {
                sent = false;
                break;
            }
        }
    }
    if (!sent) return false;
    return vendor_.FinishCheckedDownload(static_cast<std::uint32_t>(size));
}

bool AlternativeDownloads::TaggedDownload(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* const image = bytes.data();
    const auto size = static_cast<std::int32_t>(bytes.size());
    // Shorter than header and trailer, an image has no sums to check and nothing to send.
    if (image == nullptr || size < kTaggedMinimumSize || device_.PayloadBufferSize() < kTaggedChunk) return false;
    // The chunk count travels in one byte: an image of more chunks would go over cut short.
    const std::int32_t wholeChunks = (size - kTaggedMinimumSize) / static_cast<std::int32_t>(kTaggedChunk);
    if (wholeChunks > 0xFF) return false;
    const auto chunks = static_cast<std::uint8_t>(wholeChunks);

    const std::uint8_t* data = image + kTaggedHeader;
    const std::size_t dataLength = static_cast<std::size_t>(size - kTaggedHeader - kTaggedTrailer);
    const std::uint16_t additive = AdditiveSum16(data, dataLength);
    const std::uint16_t rotating = RotatingSum16(data, dataLength);
    const std::uint8_t* trailer = image + size - kTaggedTrailer;
    if (additive != LittleEndianWord(trailer) || rotating != LittleEndianWord(trailer + 2)) return false;

    if (!device_.Commands().Inquiry(false, false, 0, kStandardInquiryAllocation)) return false;
    if (!vendor_.UnlockTaggedDownload()) return false;
    for (std::uint32_t k = 0; k < chunks; ++k) {
        std::memcpy(device_.PayloadBuffer(), data + k * kTaggedChunk, kTaggedChunk);
        if (!vendor_.WriteTaggedChunk(additive, rotating, static_cast<std::uint8_t>(k), chunks, kTaggedChunk)) return false;
    }
    return true;
}

}  // namespace atapi
