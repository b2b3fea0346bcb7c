// The default firmware transfer: WRITE BUFFER (mode 5, buffer 1) in chunks, each read back with
// READ BUFFER and compared, then a commit that tells the drive to program what it received.
// One 64 KiB bank goes enciphered with a CMAC trailer when the drive asks for it. Also the read
// of the drive's boot firmware version.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "atapi/atapi_device.h"
#include "atapi/extended_reply.h"
#include "atapi/image_formats.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

using image_format::kBankSize;
using image_format::kTwoBankImageSize;
constexpr std::uint8_t kControlData = 0x00;
constexpr std::uint8_t kControlCommit = 0x80;
constexpr std::uint8_t kControlCommitWithBoot = 0xA0;

// Retries of WriteAndVerifyBank: sends of one write (each itself up to three tries), sends of
// one read-back, write-and-compare cycles per chunk, and passes over the bank.
constexpr int kWriteSends = 4;
constexpr int kReadSends = 4;
constexpr int kCompareCycles = 5;
constexpr int kBankPasses = 3;

// The write attempt indicator at the end of a bank.
constexpr std::int32_t kIndicatorWriteFailed = 2;
constexpr std::int32_t kIndicatorReadFailed = 3;
constexpr std::int32_t kIndicatorKeptDiffering = 4;
constexpr std::int32_t kIndicatorDone = 5;

// The boot version search in the flash: 128 blocks of 128 bytes from address 0, searched for the
// identification template of the boot firmware in their first 8 KiB.
constexpr std::uint32_t kBootScanBlocks = 128;
constexpr std::uint32_t kBootScanSearched = 8 * 1024;
constexpr std::uint32_t kTemplateRevisionOffset = 32;

template <typename Send>
bool SendUpTo(int times, Send send) {
    for (int i = 0; i < times; ++i) {
        if (send()) return true;
    }
    return false;
}

std::string Formatted(const char* format, int first, int second = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

// True at a position where the boot firmware's identification template begins: a CD/DVD
// device's inquiry data with one of the known format and length bytes.
bool BootTemplateAt(const std::uint8_t* at) {
    constexpr std::uint8_t kFormats[] = {0x32, 0x31, 0x21, 0x33, 0x03};
    constexpr std::uint8_t kLengths[] = {0x1F, 0x5B, 0x8B, 0x8F};
    return at[0] == 0x05 && at[1] == 0x80 && at[2] == 0x00 && std::ranges::find(kFormats, at[3]) != std::end(kFormats) &&
           std::ranges::find(kLengths, at[4]) != std::end(kLengths);
}

}  // namespace

bool AtapiDevice::TransferFirmware(const FirmwareTransfer& request) {
    const std::uint8_t* const image = request.image;
    const std::int32_t size = request.size;
    const std::int32_t chunkSize = request.chunkSize;
    int banks = 1;
    std::uint8_t bank = kNoBank;
    extended_reply::TransferFlags flags;
    traceSink_ = request.trace;
    Trace(traceSink_, "AW1>");
    if (image == nullptr || size <= 0 || reply_.size < kBankSize) return false;

    session_.Close();
    if (ExtendedInquiry()) {
        flags = extended_reply::FlagsOf(ReplyBuffer());
        if (!session_.OpenWithBank(ReplyBuffer())) return false;
    }
    if (flags.banked || size == kTwoBankImageSize) banks = size / static_cast<std::int32_t>(kBankSize);
    if (!flags.banked && size == kTwoBankImageSize) flags.reversed = true;
    // A banked drive given less than one whole bank would receive nothing at all.
    if (banks < 1) return false;

    for (int pass = 1; pass <= banks; ++pass) {
        if (banks > 1) bank = static_cast<std::uint8_t>(flags.reversed ? banks - pass : pass - 1);
        WaitReady(kReadyWaitSeconds);
        Trace(traceSink_, Formatted("AW1>L=%d", pass));

        session_.Close();
        if (ExtendedInquiry() && !session_.OpenWithBank(ReplyBuffer())) return false;
        // The bank goes enciphered when the drive names it (in a single pass, whichever bank it
        // names) and it lies wholly inside the image; the pass then sends a copy of the image
        // with that bank enciphered, and the caller's image stays as it was given.
        std::vector<std::uint8_t> enciphered;
        const std::int32_t encryptedBank = session_.Bank();
        const std::uint64_t bankStart = std::uint64_t(encryptedBank) * kBankSize;
        if (session_.Enciphered() && (bank == encryptedBank || !flags.banked) && encryptedBank >= 0 &&
            bankStart + kBankSize <= static_cast<std::uint64_t>(size)) {
            enciphered.assign(image, image + size);
            std::uint8_t* const target = enciphered.data() + bankStart;
            session_.Encipher(image + bankStart, ReplyBuffer(), kBankSize);
            std::memcpy(target, ReplyBuffer(), kBankSize);
            session_.Seal(target, kBankSize);
        }
        const std::uint8_t* const sent = enciphered.empty() ? image : enciphered.data();

        if (!flags.noProfile) {
            DownloadProfile(chunkSize, session_.Key(), session_.Chain(), session_.Enciphered(), flags.emptyProfile,
                            static_cast<std::uint32_t>(std::max(request.profileLength, 0)), request.profile);
        }
        if (!WriteAndVerifyBank(sent, size, banks > 1 ? bank : kNoBank, chunkSize)) {
            Trace(traceSink_, Formatted("AW1>WBTD=0>ERR=%d", writeAttempt_));
            return false;
        }
        PumpMessages();

        const bool withBoot = request.bootIncluded && (banks == 1 || bank == 0);
        const std::uint8_t control = withBoot ? kControlCommitWithBoot : kControlCommit;
        bool committed = false;
        if (session_.Enciphered()) {
            std::memcpy(PayloadBuffer(), session_.Trailer().data(), cipher::kCmacTagLength);
            committed = WriteBufferBank(0, 0, bank, true, control);
        } else {
            committed = WriteBufferBank(0, 0, bank, request.commitTrailer, control);
        }
        Trace(traceSink_, Formatted(banks > 1 ? "AW1>WB1=%d>ERR=%d" : "AW1>WB2=%d>ERR=%d", committed ? 1 : 0,
                                    writeAttempt_));
        if (!committed) return false;
    }
    return true;
}

bool AtapiDevice::WriteAndVerifyBank(const std::uint8_t* image, std::int32_t size, std::uint8_t bank,
                                     std::int32_t chunkSize) {
    writeAttempt_ = -1;
    const std::uint32_t bufferLimit = std::min(payload_.size, reply_.size);
    if (image == nullptr || size <= 0 || chunkSize <= 0 || static_cast<std::uint32_t>(chunkSize) > bufferLimit) {
        writeAttempt_ = kIndicatorWriteFailed;
        return false;
    }
    const std::uint8_t* source = image;
    std::uint32_t length = static_cast<std::uint32_t>(size);
    if (bank != kNoBank) {
        if ((std::uint64_t{bank} + 1) * kBankSize > length) {
            writeAttempt_ = kIndicatorWriteFailed;
            return false;
        }
        source = image + std::uint32_t{bank} * kBankSize;
        length = kBankSize;
    }
    const std::uint32_t chunk = static_cast<std::uint32_t>(chunkSize);
    const std::uint32_t chunks = length / chunk + (length % chunk != 0 ? 1 : 0);
    writeAttempt_ = 1;

    for (int pass = 0; pass < kBankPasses; ++pass) {
        bool passFailed = false;
        for (std::uint32_t j = 0; j < chunks && !passFailed; ++j) {
            const std::uint32_t offset = j * chunk;
            const std::uint32_t count = std::min(chunk, length - offset);
            std::memcpy(PayloadBuffer(), source + offset, count);
            bool equal = false;
            for (int cycle = 0; cycle < kCompareCycles && !equal; ++cycle) {
                if (!SendUpTo(kWriteSends, [&] { return WriteBufferBank(offset, count, bank, false, kControlData); })) {
                    writeAttempt_ = kIndicatorWriteFailed;
                    return false;
                }
                if (!SendUpTo(kReadSends, [&] { return ReadBufferChunk(offset, count); })) {
                    writeAttempt_ = kIndicatorReadFailed;
                    return false;
                }
                equal = std::memcmp(ReplyBuffer(), source + offset, count) == 0;
            }
            if (!equal) {
                writeAttempt_ = kIndicatorKeptDiffering;
                passFailed = true;
            }
        }
        if (!passFailed) {
            writeAttempt_ = kIndicatorDone;
            return true;
        }
    }
    return false;
}

std::string AtapiDevice::ReadBootVersion() {
    bool encryptedReads = false;
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> chain{};
    if (ExtendedInquiry()) {
        encryptedReads = extended_reply::TransfersEnciphered(ReplyBuffer());
        DeriveTransferKey(chain.data(), key.data());
        cipher_.SetKey(key.data(), chain.data(), 16, 16);
    }
    ClearUnitAttention();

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
                cipher_.SetKey(key.data(), chain.data(), 16, 16);
                cipher_.DecryptBuffer(block, block, kFlashBlockLength, cipher::CRijndael::CBC);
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

}  // namespace atapi
