// The read-back check after flashing: the drive's flash, block by block, against the image. The
// same comparison finds a drive that reports new firmware but holds a half-written image.
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/cipher_session.h"
#include "atapi/extended_reply.h"
#include "atapi/flash_compare.h"
#include "atapi/parser.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

constexpr std::uint32_t kBlock = 128;
constexpr std::uint8_t kReadBufferMode = 1;
constexpr std::uint8_t kFlashBufferId = 0xF0;
constexpr std::uint8_t kCountedKinds = 5;  // range records of kind 5 and above do not count
constexpr std::uint8_t kBootAreaKind = 0;

// Whether the differing bytes of a block all lie in ranges the drive may change. A byte covered
// by a record that does not end at the block's first address tolerates the rest of the block.
bool DifferencesTolerated(const std::uint8_t* block, const std::uint8_t* expected, std::uint32_t blockAddress,
                          const std::uint8_t* reply, bool bootIncluded) {
    const std::uint32_t records = extended_reply::RecordCount(reply);
    for (std::uint32_t i = 0; i < kBlock; ++i) {
        if (block[i] == expected[i]) continue;
        const std::uint32_t address = blockAddress + i;
        bool covered = false;
        bool restOfBlock = false;
        for (std::uint32_t k = 0; k < records && !covered; ++k) {
            const extended_reply::RangeRecord record = extended_reply::RecordAt(reply, k);
            if (record.kind >= kCountedKinds || (bootIncluded && record.kind == kBootAreaKind)) continue;
            if (address < record.start || address > record.end) continue;
            covered = true;
            restOfBlock = record.end != blockAddress;
        }
        if (!covered) return false;
        if (restOfBlock) return true;
    }
    return true;
}

}  // namespace

FlashComparison CompareFlashWithImage(AtapiDevice& device, const std::uint8_t* image, std::int32_t size,
                                      bool bootIncluded) {
    if (image == nullptr || size < 0) return FlashComparison::Unreadable;
    // A comparison reads the flash from the drive itself, never what it answered before.
    const FlashFromDrive fromDrive(device);
    device.Readiness().WaitReady(kReadyWaitSeconds);
    const bool useReadBuffer = device.Commands().ReadBuffer(kReadBufferMode, kFlashBufferId, 0, kBlock);

    CipherSession session;
    if (device.ExtendedInquiry()) session.Open(device.ReplyBuffer());

    const std::uint32_t blocks = static_cast<std::uint32_t>(size) / kBlock;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t address = b * kBlock;
        const bool read = useReadBuffer ? device.Commands().ReadBuffer(kReadBufferMode, kFlashBufferId, address, kBlock)
                                        : device.Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, address);
        if (!read) return FlashComparison::Unreadable;
        std::uint8_t* block = device.ReplyBuffer();
        if (session.Enciphered()) session.Decipher(block, block, kBlock);
        if (std::memcmp(block, image + address, kBlock) == 0) continue;

        // The extended inquiry overwrites the reply buffer: the block waits in the payload buffer.
        std::memcpy(device.PayloadBuffer(), block, kBlock);
        if (!device.ExtendedInquiry()) return FlashComparison::Unreadable;
        if (!DifferencesTolerated(device.PayloadBuffer(), image + address, address, device.ReplyBuffer(), bootIncluded))
            return FlashComparison::Differs;
    }
    return FlashComparison::Matches;
}

bool Parser::VerifyImage(const std::uint8_t* image, std::int32_t size, bool bootIncluded) {
    if (device_ == nullptr) return false;
    return CompareFlashWithImage(*device_, image, size, bootIncluded) == FlashComparison::Matches;
}

}  // namespace atapi
