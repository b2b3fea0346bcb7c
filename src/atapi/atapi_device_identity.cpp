// The drive's identity beyond the standard INQUIRY: the extended inquiry and what it carries (the
// transfer flags, the flash identification), the flash identification command, and the boot
// firmware version, from the extended inquiry or found in the flash.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/extended_reply.h"
#include "cipher/rijndael.h"

namespace atapi {
namespace {

constexpr std::uint16_t kExtendedInquiryLength = 240;
constexpr std::uint8_t kExtendedInquiryControl = 0x40;
constexpr std::uint32_t kExtendedReplyCleared = 512;
constexpr const char* kFormatTags[] = {"KALDORIT", "RUZARIDA"};

// The boot version search in the flash: 128 blocks of 128 bytes from address 0, searched for the
// identification template of the boot firmware in their first 8 KiB.
constexpr std::uint32_t kBootScanBlocks = 128;
constexpr std::uint32_t kBootScanSearched = 8 * 1024;
constexpr std::uint32_t kTemplateRevisionOffset = 32;

// True at a position where the boot firmware's identification template begins: a CD/DVD
// device's inquiry data with one of the known format and length bytes.
bool BootTemplateAt(const std::uint8_t* at) {
    constexpr std::uint8_t kFormats[] = {0x32, 0x31, 0x21, 0x33, 0x03};
    constexpr std::uint8_t kLengths[] = {0x1F, 0x5B, 0x8B, 0x8F};
    return at[0] == 0x05 && at[1] == 0x80 && at[2] == 0x00 && std::ranges::find(kFormats, at[3]) != std::end(kFormats) &&
           std::ranges::find(kLengths, at[4]) != std::end(kLengths);
}

}  // namespace

std::string AtapiDevice::ReadBootVersion() {
    bool encryptedReads = false;
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> chain{};
    cipher::CRijndael cipher;
    if (ExtendedInquiry()) {
        encryptedReads = extended_reply::TransfersEnciphered(ReplyBuffer());
        cipher::DeriveTransferKey(ReplyBuffer(), chain.data(), key.data());
        cipher.SetKey(key.data(), chain.data(), 16, 16);
    }
    Readiness().ClearUnitAttention();

    if (ExtendedInquiry()) {
        const std::uint8_t* reply = ReplyBuffer();
        const std::uint32_t length = BigEndian16(extended_reply::kLengthOffset);
        const std::uint32_t records = extended_reply::RecordCount(reply);
        if (length >= extended_reply::kMinimumExtendedLength && length >= 8 * records + 14) {
            const char* version = reinterpret_cast<const char*>(reply + extended_reply::BootVersionOffset(reply));
            return std::string(version, 4);
        }
    }

    std::array<std::uint8_t, kBootScanBlocks * kFlashBlockLength> flash{};
    for (std::uint32_t k = 0; k < kBootScanBlocks; ++k) {
        if (!Vendor().ReadFlashBlock(kFlashMemorySpace, k * kFlashBlockLength)) break;
        std::uint8_t* block = flash.data() + k * kFlashBlockLength;
        std::memcpy(block, ReplyBuffer(), kFlashBlockLength);
        if (encryptedReads) {
            try {
                cipher.SetKey(key.data(), chain.data(), 16, 16);
                cipher.DecryptBuffer(block, block, kFlashBlockLength, cipher::CRijndael::CBC);
            } catch (const cipher::CipherError&) {
                break;
            }
        }
        PumpMessages();
        if (k == 0 && block[0] == 0 && block[1] == 0 && block[2] == 0) break;
    }

    for (std::uint32_t p = 0; p + 36 <= kBootScanSearched; ++p) {
        if (!BootTemplateAt(flash.data() + p)) continue;
        char text[8];
        const std::uint8_t* revision = flash.data() + p + kTemplateRevisionOffset;
        std::snprintf(text, sizeof text, "%c%c%c%c", revision[0], revision[1], revision[2], revision[3]);
        return text;
    }
    return {};
}

bool AtapiDevice::ReadFlashId() {
    if (ExtendedInquiry() && BigEndian16(104) > 4 && BigEndian16(106) != 0xFFFF) {
        std::memcpy(ReplyBuffer(), ReplyBuffer() + 106, 4);
        return true;
    }
    if (!Vendor().ReadFlashIdCommand()) return false;
    const std::uint8_t* reply = ReplyBuffer();
    return std::any_of(reply, reply + 128, [](std::uint8_t b) { return b != 0; });
}

bool AtapiDevice::ExtendedInquiry() {
    if (reply_.size == 0) return RefuseCommand(TemplateOf(CdbTemplate::Inquiry));
    std::memset(ReplyBuffer(), 0, kExtendedReplyCleared);
    if (!Commands().Inquiry(false, false, 0, kExtendedInquiryLength, kExtendedInquiryControl)) return false;
    const char* tag = reinterpret_cast<const char*>(ReplyBuffer() + 96);
    const bool tagged = std::any_of(std::begin(kFormatTags), std::end(kFormatTags),
                                    [tag](const char* known) { return std::strncmp(tag, known, 8) == 0; });
    return tagged && BigEndian16(104) >= extended_reply::kMinimumExtendedLength;
}

std::uint16_t AtapiDevice::BigEndian16(std::uint32_t offset) const {
    if (reply_.size < 2 || offset > reply_.size - 2) return 0;
    const std::uint8_t* reply = reply_.data.get();
    return static_cast<std::uint16_t>(reply[offset] << 8 | reply[offset + 1]);
}

}  // namespace atapi
