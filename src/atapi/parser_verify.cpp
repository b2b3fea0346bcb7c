// The read-back check after flashing: the drive's flash, block by block, against the image. The
// same comparison finds a drive that reports new firmware but holds a half-written image.
#include <algorithm>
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

bool ReadFlashAt(AtapiDevice& device, bool readBuffer, std::uint32_t address, std::uint32_t length) {
    return readBuffer ? device.Commands().ReadBuffer(kReadBufferMode, kFlashBufferId, address, length)
                      : device.Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, address);
}

FlashComparison CompareFlashWithImage(AtapiDevice& device, const std::uint8_t* image, std::int32_t size,
                                      bool bootIncluded) {
    if (image == nullptr || size < 0) return FlashComparison::Unreadable;
    // A comparison reads the flash from the drive itself, never what it answered before.
    const FlashFromDrive fromDrive(device);
    device.Readiness().WaitReady(kReadyWaitSeconds);
    const bool useReadBuffer = ReadFlashAt(device, true, 0, kBlock);

    CipherSession session;
    if (device.ExtendedInquiry()) session.Open(device.ReplyBuffer());

    // Plain READ BUFFER reads take any whole number of blocks up to what the reply buffer holds
    // (its length field has 24 bits): each command's fixed cost is paid once per 64 KiB instead of
    // once per 128 bytes. Enciphered reads stay one block a command, each deciphered from the
    // session's own chain, the only form known to be enciphered that way; the vendor flash read
    // moves one block. A drive that refuses a long read is read block by block from there on.
    const std::uint32_t replyBlocks = std::min(device.ReplyBufferSize(), device.PayloadBufferSize()) / kBlock;
    const bool longReads = useReadBuffer && !session.Enciphered();
    std::uint32_t chunk = longReads ? std::max<std::uint32_t>(replyBlocks, 1) * kBlock : kBlock;
    const std::uint32_t end = static_cast<std::uint32_t>(size) / kBlock * kBlock;
    for (std::uint32_t address = 0; address < end; address += chunk) {
        const std::uint32_t length = std::min(chunk, end - address);
        const bool read = ReadFlashAt(device, useReadBuffer, address, length);
        if (!read && length > kBlock) {
            chunk = kBlock;
            address -= chunk;  // the same address again, one block a command
            continue;
        }
        if (!read) return FlashComparison::Unreadable;
        std::uint8_t* blocks = device.ReplyBuffer();
        if (session.Enciphered()) session.Decipher(blocks, blocks, length);
        if (std::memcmp(blocks, image + address, length) == 0) continue;

        // The extended inquiry overwrites the reply buffer: the blocks wait in the payload buffer.
        std::memcpy(device.PayloadBuffer(), blocks, length);
        if (!device.ExtendedInquiry()) return FlashComparison::Unreadable;
        for (std::uint32_t offset = 0; offset < length; offset += kBlock) {
            const std::uint8_t* block = device.PayloadBuffer() + offset;
            const std::uint8_t* expected = image + address + offset;
            if (std::memcmp(block, expected, kBlock) == 0) continue;
            if (!DifferencesTolerated(block, expected, address + offset, device.ReplyBuffer(), bootIncluded))
                return FlashComparison::Differs;
        }
    }
    return FlashComparison::Matches;
}

bool Parser::VerifyImage(const std::uint8_t* image, std::int32_t size, bool bootIncluded) {
    if (device_ == nullptr) return false;
    return CompareFlashWithImage(*device_, image, size, bootIncluded) == FlashComparison::Matches;
}

}  // namespace atapi
