// The default firmware transfer: WRITE BUFFER (mode 5, buffer 1) in chunks, each read back with
// READ BUFFER and compared, then a commit that tells the drive to program what it received.
// One 64 KiB bank goes enciphered with a CMAC trailer when the drive asks for it.
#include "atapi/firmware_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "atapi/atapi_device.h"
#include "atapi/drive_readiness.h"
#include "atapi/extended_reply.h"
#include "atapi/image_formats.h"
#include "atapi/profile_download.h"
#include "atapi/standard_commands.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

using image_format::kBankSize;
using image_format::kTwoBankImageSize;
using os::DataDirection;
// Byte 9 value for a data chunk. The commit values below ask the drive to program what it
// received; the second one is chosen when the request includes boot code and the pass sends bank 0
// or is the only pass.
constexpr std::uint8_t kControlData = 0x00;
// Sends made per WriteBufferBank call; writeAttempt_ shows which try is running.
constexpr int kChunkAttempts = 3;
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
// WriteAndVerifyBank leaves these values in writeAttempt_, and TransferFirmware traces them as
// ERR=. While a send runs, writeAttempt_ holds that send's try number instead, and -1 after a
// successful send.
constexpr std::int32_t kIndicatorReadFailed = 3;
constexpr std::int32_t kIndicatorKeptDiffering = 4;
constexpr std::int32_t kIndicatorDone = 5;

// Calls `send` until it succeeds, at most `times` times. Zero times answers false without calling
// it.
template <typename Send>
bool SendUpTo(int times, Send send) {
    for (int i = 0; i < times; ++i) {
        if (send()) return true;
    }
    return false;
}

// Formats at most 63 characters. `second` is passed even to formats that read only one number,
// where it is ignored.
std::string Formatted(const char* format, int first, int second = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

}  // namespace

// Each pass reopens the cipher session from a fresh extended inquiry, optionally downloads the
// profile, writes and verifies one bank (or the whole image in a single pass), then commits. Any
// failure ends the transfer with false.
bool FirmwareWriter::TransferFirmware(const FirmwareTransfer& request) {
    const std::span<const std::uint8_t> image = request.image;
    const auto size = static_cast<std::int32_t>(image.size());
    const std::int32_t chunkSize = request.chunkSize;
    int banks = 1;
    std::uint8_t bank = kNoBank;
    extended_reply::TransferFlags flags;
    device_.SetTraceSink(request.trace);
    device_.Trace(request.trace, "AW1>");
    // The reply buffer must hold a whole bank, because the enciphered bank is produced there
    // before it is copied.
    if (image.empty() || device_.ReplyBufferSize() < kBankSize) return false;

    // When the extended inquiry fails, the flags stay all false and the session stays closed.
    session_.Close();
    if (device_.ExtendedInquiry()) {
        flags = extended_reply::FlagsOf(device_.ReplyBuffer());
        if (!session_.OpenWithBank(device_.ReplyBuffer())) return false;
    }
    // A banked drive given a 3 x 64 KiB image gets three passes. Bytes after the last whole bank
    // are not sent, since each such pass writes exactly one bank.
    if (flags.banked || size == kTwoBankImageSize) banks = size / static_cast<std::int32_t>(kBankSize);
    // A two-bank image on an unbanked drive is still sent bank by bank, the second bank first.
    if (!flags.banked && size == kTwoBankImageSize) flags.reversed = true;
    // A banked drive given less than one whole bank would receive nothing at all.
    if (banks < 1) return false;

    for (int pass = 1; pass <= banks; ++pass) {
        // With two reversed banks, pass 1 sends bank 1 and pass 2 sends bank 0. With a single
        // pass, the bank stays kNoBank.
        if (banks > 1) bank = static_cast<std::uint8_t>(flags.reversed ? banks - pass : pass - 1);
        // The wait's result is not checked, so a drive that stays busy is written to after the
        // time-out.
        DriveReadiness(device_).WaitReady(kReadyWaitSeconds);
        device_.Trace(request.trace, Formatted("AW1>L=%d", pass));

        session_.Close();
        // A failed inquiry leaves the session closed for this pass instead of ending the transfer.
        if (device_.ExtendedInquiry() && !session_.OpenWithBank(device_.ReplyBuffer())) return false;
        // The bank goes enciphered when the drive names it (in a single pass, whichever bank it
        // names) and it lies wholly inside the image; the pass then sends a copy of the image
        // with that bank enciphered, and the caller's image stays as it was given.
        std::vector<std::uint8_t> enciphered;
        const std::int32_t encryptedBank = session_.Bank();
        const std::uint64_t bankStart = std::uint64_t(encryptedBank) * kBankSize;
        if (session_.Enciphered() && (bank == encryptedBank || !flags.banked) && encryptedBank >= 0 &&
            bankStart + kBankSize <= static_cast<std::uint64_t>(size)) {
            enciphered.assign(image.begin(), image.end());
            std::uint8_t* const target = enciphered.data() + bankStart;
            // Encipher writes into the reply buffer, and the result is copied over the bank in the
            // copy before Seal is given it.
            session_.Encipher(image.data() + bankStart, device_.ReplyBuffer(), kBankSize);
            std::memcpy(target, device_.ReplyBuffer(), kBankSize);
            session_.Seal(target, kBankSize);
        }
        const std::span<const std::uint8_t> sent = enciphered.empty() ? image : std::span<const std::uint8_t>(enciphered);

        // The profile download's result is not checked.
        if (!flags.noProfile) {
            ProfileDownload(device_).Download(chunkSize, session_.Key(), session_.Chain(), session_.Enciphered(),
                                              flags.emptyProfile, request.profile);
        }
        // Only a multi-bank transfer names a bank; a single pass writes and verifies the whole
        // image.
        if (!WriteAndVerifyBank(sent, banks > 1 ? bank : kNoBank, chunkSize)) {
            device_.Trace(request.trace, Formatted("AW1>WBTD=0>ERR=%d", writeAttempt_));
            return false;
        }
        PumpMessages();

        const bool withBoot = request.bootIncluded && (banks == 1 || bank == 0);
        const std::uint8_t control = withBoot ? kControlCommitWithBoot : kControlCommit;
        bool committed = false;
        // An enciphered commit carries the session's CMAC trailer in the payload buffer as its
        // data. Otherwise the request decides whether the commit sends a trailer.
        if (session_.Enciphered()) {
            std::memcpy(device_.PayloadBuffer(), session_.Trailer().data(), cipher::kCmacTagLength);
            committed = WriteBufferBank(0, 0, bank, true, control);
        } else {
            committed = WriteBufferBank(0, 0, bank, request.commitTrailer, control);
        }
        // The trace reads WB1 for a banked commit and WB2 for a single one, followed by the commit
        // result and writeAttempt_.
        device_.Trace(request.trace, Formatted(banks > 1 ? "AW1>WB1=%d>ERR=%d" : "AW1>WB2=%d>ERR=%d", committed ? 1 : 0,
                                    writeAttempt_));
        if (!committed) return false;
    }
    return true;
}

bool FirmwareWriter::WriteAndVerifyBank(std::span<const std::uint8_t> image, std::uint8_t bank,
                                        std::int32_t chunkSize) {
    // -1 until the arguments pass the checks; after that, an indicator or a try number tells how
    // far the bank got.
    writeAttempt_ = -1;
    const std::uint32_t bufferLimit = std::min(device_.PayloadBufferSize(), device_.ReplyBufferSize());
    // A chunk must fit both the payload buffer it is copied into and the reply buffer it is read
    // back into.
    if (image.empty() || chunkSize <= 0 || static_cast<std::uint32_t>(chunkSize) > bufferLimit) {
        writeAttempt_ = kIndicatorWriteFailed;
        return false;
    }
    const std::uint8_t* source = image.data();
    auto length = static_cast<std::uint32_t>(image.size());
    if (bank != kNoBank) {
        // The whole bank must lie inside the image; bank 1, for example, needs at least 128 KiB.
        if ((std::uint64_t{bank} + 1) * kBankSize > length) {
            writeAttempt_ = kIndicatorWriteFailed;
            return false;
        }
        source = image.data() + std::uint32_t{bank} * kBankSize;
        length = kBankSize;
    }
    const std::uint32_t chunk = static_cast<std::uint32_t>(chunkSize);
    // The chunk count rounds up: 65536 bytes in 61440-byte chunks make two chunks, the second of
    // 4096 bytes.
    const std::uint32_t chunks = length / chunk + (length % chunk != 0 ? 1 : 0);
    writeAttempt_ = 1;

    for (int pass = 0; pass < kBankPasses; ++pass) {
        bool passFailed = false;
        for (std::uint32_t j = 0; j < chunks && !passFailed; ++j) {
            const std::uint32_t offset = j * chunk;
            const std::uint32_t count = std::min(chunk, length - offset);
            std::memcpy(device_.PayloadBuffer(), source + offset, count);
            bool equal = false;
            // A chunk is written and read back up to five times until the read-back matches. A
            // write or read that fails all its sends ends the whole bank at once.
            for (int cycle = 0; cycle < kCompareCycles && !equal; ++cycle) {
                if (!SendUpTo(kWriteSends, [&] { return WriteBufferBank(offset, count, bank, false, kControlData); })) {
                    writeAttempt_ = kIndicatorWriteFailed;
                    return false;
                }
                if (!SendUpTo(kReadSends, [&] { return StandardCommands(device_).ReadBufferChunk(offset, count); })) {
                    writeAttempt_ = kIndicatorReadFailed;
                    return false;
                }
                equal = std::memcmp(device_.ReplyBuffer(), source + offset, count) == 0;
            }
            // A chunk that still differs after five cycles abandons the pass, and the next pass
            // starts again from the first chunk.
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
    // After three failed passes, writeAttempt_ stays at kIndicatorKeptDiffering.
    return false;
}

bool FirmwareWriter::WriteBufferBank(std::uint32_t offset, std::uint32_t length, std::uint8_t bank, bool trailer,
                                  std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::WriteBufferBank);
    // The offset goes in bytes 3..5 and the length in bytes 6..8, 24 bits each. Values that do not
    // fit go to RefuseCommand and are not sent.
    if (!Put24(cdb, 3, offset) || !Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    // Without a bank, byte 10 keeps the template's value.
    if (bank != kNoBank) cdb[10] = bank;

    DataDirection direction = DataDirection::DataOut;
    std::uint32_t dataLength = length;
    // A zero length is a commit. It sends the CMAC tag as data when a trailer is wanted, and no
    // data otherwise.
    if (length == 0) {
        direction = trailer ? DataDirection::DataOut : DataDirection::NoData;
        dataLength = trailer ? cipher::kCmacTagLength : 0;
    }
    // After three failed sends, writeAttempt_ stays at 3, the last try.
    for (int attempt = 1; attempt <= kChunkAttempts; ++attempt) {
        writeAttempt_ = attempt;
        if (device_.SendCdb(cdb, direction, dataLength)) {
            writeAttempt_ = -1;
            return true;
        }
    }
    return false;
}

}  // namespace atapi
