// The worker's choice of download protocol and the model-tag download it runs itself.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/download_sums.h"
#include "atapi/alternative_downloads.h"
#include "atapi/image_formats.h"
#include "atapi/parser.h"
#include "atapi/product_data.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

constexpr std::int32_t kWriteBufferChunk = 4096;
constexpr std::int32_t kTagDownloadChunk = 32768;

// The model-tag download: the image in 16384-byte chunks behind an F0 00 opening, its last 16
// bytes a printable tag.
constexpr std::uint32_t kModelTagChunk = 16384;
constexpr std::uint32_t kModelTagTail = 16;
constexpr std::uint32_t kModelTagOpenReply = 32;
constexpr std::uint8_t kModelTagGuard = 0xAA;
constexpr std::uint8_t kFirstChunk = 0x00;
constexpr std::uint8_t kMiddleChunk = 0xFF;
constexpr std::uint8_t kLastChunk = 0x10;

bool PrintableTag(std::uint8_t byte) { return byte >= 20 && byte <= 126; }

// The sizes the fixed-tag download takes: low 16 bits 8 (a main part, with or without the boot
// block), or low 15 bits 4 or 12 (a boot part, or a boot and a main part).
bool FixedTagSize(std::int32_t size) {
    return (size & 0xFFFF) == 8 || (size & 0x7FFF) == 4 || (size & 0x7FFF) == 12;
}

}  // namespace

bool Parser::RunSmallImageTransfer() {
    if (device_->ReadFlashId()) {
        return device_->Writer().TransferFirmware({.image = ImageBytes(),
                                                   .chunkSize = kWriteBufferChunk,
                                          .bootIncluded = parameter_.updateBootCode});
    }
    return AlternativeDownloads(*device_).CheckedDownload(ImageBytes());
}

bool Parser::RunImageTagTransfer() {
    return AlternativeDownloads(*device_).ImageTagDownload(ImageBytes(), parameter_.powerCycle,
                                     parameter_.updateBootCode, kTagDownloadChunk);
}

bool Parser::RunDefaultTransfer() {
    const std::int32_t size = parameter_.imageLength;
    if (parameter_.useTaggedDownload) {
        if (!AlternativeDownloads(*device_).TaggedDownload(ImageBytes())) {
            TraceStep("W1:B=0");
            return false;
        }
        HiTimer(context_.clock).WaitSeconds(kAfterTaggedSeconds);
    } else if (imageClass_ != ImageClass::Other) {
        if (!RunImageTagTransfer()) {
            TraceStep("W1:R1:R=0");
            return false;
        }
    } else if (FixedTagSize(size)) {
        if (!AlternativeDownloads(*device_).FixedTagDownload(ImageBytes(), parameter_.updateBootCode, kTagDownloadChunk)) {
            TraceStep("W1:O1:O=0");
            if (!RunImageTagTransfer()) {
                TraceStep("W1:O1:R1:R=0");
                return false;
            }
        }
    } else {
        TraceStep("W1:W1");
        if (!device_->Writer().TransferFirmware({.image = ImageBytes(),
                                        .trace = parameter_.logCommands ? parameter_.logFile : nullptr,
                                        .profile = ExternalProfile(),
                                        .chunkSize = kWriteBufferChunk,
                                        .bootIncluded = parameter_.updateBootCode})) {
            TraceStep("W1:W1:W=0");
            return false;
        }
    }

    HiTimer(context_.clock).WaitSeconds(kAfterTransferSeconds);
    if (parameter_.postFlashHandshake) {
        device_->Readiness().WaitReady(kReadyWaitSeconds);
        RunPostFlashHandshake();
    }
    TraceStep("W1:W1:W=1");
    return true;
}

bool Parser::RunSpecialModelTransfer() {
    HiTimer timer(context_.clock);
    timer.Start(true);
    device_->Readiness().EjectTray();
    // Polled without a pause: each GET EVENT STATUS takes its own time.
    bool open = device_->Readiness().IsTrayOpen();
    while (!open && timer.RunningSeconds() <= kTrayOpenSeconds) open = device_->Readiness().IsTrayOpen();
    timer.Stop();
    if (!open) return false;
    const bool written = RunModelTagDownload();
    device_->Readiness().LoadTray();
    return written;
}

bool Parser::RunModelTagDownload() {
    const std::uint8_t* image = Image();
    if (image == nullptr || parameter_.imageLength < static_cast<std::int32_t>(kModelTagTail)) return false;
    const auto size = static_cast<std::uint32_t>(parameter_.imageLength);
    if (!std::all_of(image + size - kModelTagTail, image + size, PrintableTag)) return false;
    // The chunk count travels in one byte: an image of more chunks would go over cut short.
    const std::uint32_t chunks = (size + kModelTagChunk - 1) / kModelTagChunk;
    if (chunks > 0xFF || device_->PayloadBufferSize() < kModelTagChunk) return false;

    Cdb open{0xF0, 0x00};
    std::copy(product_data::kModelTag.begin(), product_data::kModelTag.end(), open.begin() + 2);
    open[11] = kModelTagGuard;
    device_->SendCdb(open, os::DataDirection::DataIn, kModelTagOpenReply);

    const std::uint32_t sum = GroupSum32(image, size);
    for (std::uint32_t k = 0; k < chunks; ++k) {
        const std::uint32_t offset = k * kModelTagChunk;
        const std::uint32_t count = std::min(kModelTagChunk, size - offset);
        // The last chunk goes whole; the bytes after the image's end are zero.
        std::memset(device_->PayloadBuffer(), 0, kModelTagChunk);
        std::memcpy(device_->PayloadBuffer(), image + offset, count);

        Cdb chunk{0xFA};
        Put32(chunk, 1, sum);
        // A single chunk is also the last one: its mark tells the drive that the image is complete.
        chunk[5] = k + 1 == chunks ? kLastChunk : (k == 0 ? kFirstChunk : kMiddleChunk);
        chunk[6] = 1;
        Put32(chunk, 7, sum);
        chunk[11] = kModelTagGuard;
        if (!device_->SendCdb(chunk, os::DataDirection::DataOut, kModelTagChunk)) return false;
    }
    return true;
}

}  // namespace atapi
