// The flash worker's thread and its body: the start wait, the back-end, the image class and its
// unscrambling, the transfer, and the outcome.
#include "atapi/parser.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "atapi/atapi_device.h"
#include "atapi/flash_backends.h"
#include "atapi/flash_compare.h"
#include "atapi/image_formats.h"
#include "atapi/product_data.h"
#include "atapi/wait_timings.h"
#include "common/packaging_scheme.h"
#include "ui/dispatcher.h"

namespace atapi {
namespace {

// Offset of the family code inside an image-tag main part; in a combined image the boot part comes
// first, so the same code sits at 32772 + 8 = 32780.
constexpr std::int32_t kFamilyCodeInMain = 8;
constexpr std::int32_t kFamilyCodeInCombined = image_format::kBootPartSize + kFamilyCodeInMain;

}  // namespace

// Exactly one back-end is kept: the kernel driver wins over the port back-end, which wins over the
// drive object, so device_ stays null whenever either of the others is set.
Parser::Parser(const atapi::_STRUCT_THREAD_PARAMETER& parameter, ParserContext context)
    : parameter_(parameter), context_(std::move(context)) {
    // The copy is capped by both the span and the record's length: a 5000-byte span with
    // imageLength 4096 copies 4096 bytes, and a null image or a length of 0 or less leaves image_
    // empty.
    if (parameter_.image.data() != nullptr && parameter_.imageLength > 0)
        image_.assign(parameter_.image.begin(),
                      parameter_.image.begin() +
                          static_cast<std::ptrdiff_t>(std::min<std::size_t>(parameter_.image.size(),
                                                                            static_cast<std::size_t>(parameter_.imageLength))));
    if (parameter_.mtk != nullptr) {
        mtk_ = parameter_.mtk;
    } else if (parameter_.port != nullptr) {
        port_ = parameter_.port;
    } else {
        device_ = parameter_.device;
    }
}

// On the dispatcher path Finish deletes the worker on the user-interface thread while the worker
// thread may still be returning from Run; the join waits for it.
Parser::~Parser() {
    if (thread_.joinable()) thread_.join();
}

// The lock is held while the thread is created and stored, so the thread cannot reach detach or
// delete before thread_ holds it.
void Parser::Start(const atapi::_STRUCT_THREAD_PARAMETER& parameter, ParserContext context) {
    auto* worker = new Parser(parameter, std::move(context));
    std::lock_guard lock(worker->startMutex_);
    // A thread of the run on the clock: on virtual time it takes turns with the others.
    worker->thread_ = os::StartThread(worker->context_.clock, [worker] { worker->Run(); });
}

// Taking and releasing the start mutex makes the thread wait until Start has stored thread_.
void Parser::Run() {
    { std::lock_guard lock(startMutex_); }
    // An exception ends the thread. The drive's outcome was set to success before the transfer
    // began, so a transfer cut short by an exception must not leave it there: the drive has not
    // been shown to carry the new firmware.
    try {
        Execute();
    } catch (...) {
        // Only the drive object's outcome is touched; the kernel-driver and port result codes keep
        // whatever the back-end left.
        if (device_ != nullptr) device_->SetUpdateResult(kUpdateFailure);
    }
    if (context_.dispatcher != nullptr) {
        context_.dispatcher->Post([this] { Finish(); });
        return;
    }
    if (context_.endEvent) context_.endEvent(*this);
    // Detached first so the destructor does not try to join the thread it is running on.
    thread_.detach();
    delete this;
}

// On the user-interface thread, once the worker's thread has run to its end.
void Parser::Finish() {
    if (context_.endEvent) context_.endEvent(*this);
    delete this;
}

// Nothing is written unless command logging is on and a log file is set.
void Parser::TraceStep(std::string_view code) {
    if (!parameter_.logCommands || parameter_.logFile == nullptr) return;
    os::WriteLogLine(*parameter_.logFile, code);
}

void Parser::Execute() {
    HiTimer startWait(context_.clock);
    startWait.WaitSeconds(kStartWaitSeconds);

    // The model counts as special when the product's model text occurs anywhere in the current
    // drive's identity string.
    special_ = false;
    if (device_ != nullptr) {
        const DriveInfo* drive = device_->CurrentDrive();
        special_ = drive != nullptr && std::string_view(drive->identity).find(product_data::kSpecialModel) !=
                                           std::string_view::npos;
    }

    if (mtk_ != nullptr) {
        mtk_->SetResultCode(0);
    } else if (port_ == nullptr) {
        // Without a drive object, or when stayClosedHit is set, the worker ends here and never
        // sets an outcome.
        if (device_ == nullptr || parameter_.stayClosedHit) return;
        device_->SetUpdateResult(kUpdateSuccess);
    }

    ClassifyImage();

    if (mtk_ != nullptr) {
        atapi::_MTKFLASH_PARAMETER flash = parameter_.mtkParameter;
        // The back-end receives the worker's copy, already unscrambled by ClassifyImage where its
        // class asks for it, not the record's bytes.
        flash.image = parameter_.image.data() != nullptr ? image_.data() : nullptr;
        mtk_->SetFlashParameter(flash);
        mtk_->RunFlashSequence();
        return;
    }
    if (port_ != nullptr) {
        port_->SetProgress(parameter_.mtkParameter.progress);
        port_->SetImage(parameter_.image.data() != nullptr ? image_.data() : nullptr,
                        static_cast<std::uint32_t>(parameter_.imageLength));
        port_->Update();
        return;
    }

    bool transferred = false;
    // The two-bank size is checked first, so a two-bank image on the special model still takes the
    // small-image transfer.
    if (parameter_.imageLength == image_format::kTwoBankImageSize) {
        transferred = RunSmallImageTransfer();
    } else if (special_) {
        transferred = RunSpecialModelTransfer();
    } else {
        TraceStep("W1");
        transferred = RunDefaultTransfer();
    }
    // RunPostFlashSteps runs only after a transfer that reported success; a failed transfer
    // replaces the success set earlier.
    if (!transferred) {
        device_->SetUpdateResult(kUpdateFailure);
        return;
    }
    RunPostFlashSteps();
}

// The two image-tag checks need both the exact size and a recognised family code; an image of the
// main-part size without the code falls through to the route checks.
bool WorkerUnscrambles(const std::uint8_t* image, std::int32_t size, const ImageRoute& route) {
    if (image == nullptr || size <= 0) return false;
    if (size == image_format::kMainPartSize && product_data::IsImageTagFamilyCode(image + kFamilyCodeInMain))
        return false;
    if (size == image_format::kCombinedSize && product_data::IsImageTagFamilyCode(image + kFamilyCodeInCombined))
        return false;
    // Images that came from outside the program, or that go to protocols which take them as
    // they are, were never scrambled.
    return !(route.specialModel || route.takenAsPacked || route.bootTimeFallback || route.externalImage ||
             route.taggedDownload || size == image_format::kFixedTagFullSize);
}

// Each class writes its step code to the run log; only class Other can reach the unscrambling.
void Parser::ClassifyImage() {
    const std::int32_t size = parameter_.imageLength;
    const std::uint8_t* image = parameter_.image.data();
    if (image != nullptr && size == image_format::kMainPartSize &&
        product_data::IsImageTagFamilyCode(image + kFamilyCodeInMain)) {
        imageClass_ = ImageClass::ImageTagMain;
        TraceStep("R1");
        return;
    }
    if (image != nullptr && size == image_format::kCombinedSize &&
        product_data::IsImageTagFamilyCode(image + kFamilyCodeInCombined)) {
        imageClass_ = ImageClass::ImageTagCombined;
        TraceStep("R2");
        return;
    }
    imageClass_ = ImageClass::Other;
    TraceStep("R3");
    const ImageRoute route{.specialModel = special_,
                           .takenAsPacked = port_ != nullptr,
                           .bootTimeFallback = parameter_.bootTimeFallback,
                           .externalImage = parameter_.externalImage,
                           .taggedDownload = parameter_.useTaggedDownload};
    // Without a slot block no unscrambling happens. Otherwise the worker's copy is transformed in
    // place, keyed by the slot block and the low byte of revisionSum (0x1234 gives 0x34).
    if (!WorkerUnscrambles(image, size, route) || parameter_.slotBlock == nullptr) return;
    common::ScrambleImage(std::span<std::uint8_t>(image_),
                          std::span<const std::uint8_t, common::kSlotBlockSize>(parameter_.slotBlock, common::kSlotBlockSize),
                          static_cast<std::uint8_t>(parameter_.revisionSum & 0xFF));
}

}  // namespace atapi
