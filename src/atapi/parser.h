#pragma once
// The flash worker: one thread per drive being updated. It picks the back-end of its record
// (kernel driver, port-level serial flash, or the drive object), prepares the image, runs one
// download protocol, performs the post-flash steps the configuration asks for, and leaves its
// outcome in the back-end (the drive object's UpdateResult, or the back-end's result code).
// Its end event runs on the user-interface thread.
//
// One class, several files: parser.cpp (thread, Execute, image preparation),
// parser_transfers.cpp (the transfer choice and the model-tag download), parser_post_flash.cpp
// (the steps after a good transfer and the handshake), parser_verify.cpp (VerifyImage).

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "atapi/thread_parameter.h"
#include "os/clock.h"

namespace ui {
class Dispatcher;
}  // namespace ui

namespace atapi {

class AtapiDevice;
class KernelDriverFlash;
class PortFlash;
class Parser;

// What a worker needs besides its record.
struct ParserContext {
    os::Clock& clock;
    // Where the end event runs (the user-interface thread); without one it runs on the worker.
    ui::Dispatcher* dispatcher = nullptr;
    // The end event; it reads the outcome from the back-end objects.
    std::function<void(const Parser&)> endEvent;
};

// How Execute classed the image (its step codes "R1", "R2", "R3").
enum class ImageClass : std::uint8_t {
    ImageTagMain,      // R1: an image-tag main part, its family code at byte 8
    ImageTagCombined,  // R2: an image-tag boot and main part, the family code at byte 32780
    Other,             // R3: anything else (unscrambled unless told otherwise)
};

class Parser {
public:
    // Copies the record and its image and picks the back-end; the thread is not started (Start
    // does that).
    Parser(const atapi::_STRUCT_THREAD_PARAMETER& parameter, ParserContext context);
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Creates a worker for the record and starts its thread at once. The worker frees itself
    // after its end event has run.
    static void Start(const atapi::_STRUCT_THREAD_PARAMETER& parameter, ParserContext context);

    // The thread body: the whole update of one drive.
    void Execute();

    // Writes the step code followed by " \n" to the run log, when command logging is on.
    void TraceStep(std::string_view code);

    bool RunDefaultTransfer();
    bool RunSmallImageTransfer();
    bool RunModelTagDownload();
    bool RunImageTagTransfer();
    // Reads the drive's flash back and compares it with the image; differences inside the
    // ranges the drive lists as changeable are tolerated.
    bool VerifyImage(const std::uint8_t* image, std::int32_t size, bool bootIncluded);

    const atapi::_STRUCT_THREAD_PARAMETER& Parameter() const { return parameter_; }
    AtapiDevice* Device() const { return device_; }
    KernelDriverFlash* KernelDriver() const { return mtk_; }
    PortFlash* Port() const { return port_; }
    ImageClass Classification() const { return imageClass_; }
    // The image the transfer sends: the worker's own copy of the record's image, unscrambled by
    // Execute when its class asks for it. Null for a record without one.
    const std::uint8_t* Image() const { return parameter_.image != nullptr ? image_.data() : nullptr; }
    bool SpecialModel() const { return special_; }
    // Image() with the record's image length; empty (and null) without an image or with a
    // negative length.
    std::span<const std::uint8_t> ImageBytes() const {
        if (Image() == nullptr || parameter_.imageLength < 0) return {};
        return {Image(), static_cast<std::size_t>(parameter_.imageLength)};
    }
    // The flash profile from outside the record carries; empty for the drive's own.
    std::span<const std::uint8_t> ExternalProfile() const {
        if (parameter_.profile == nullptr || parameter_.profileLength <= 0) return {};
        return {parameter_.profile, static_cast<std::size_t>(parameter_.profileLength)};
    }

private:
    void Run();
    void Finish();
    // Classes the image and unscrambles the worker's copy when the class asks for it.
    void ClassifyImage();
    // The special model: the tray must open before its download; the tray is loaded after it.
    bool RunSpecialModelTransfer();
    // The steps after a good transfer, in order; each one that fails sets the outcome.
    void RunPostFlashSteps();
    bool RevisionMatches();
    void WriteMemoryMarker();
    bool SendClosingCommand();
    void RunPostFlashHandshake();

    atapi::_STRUCT_THREAD_PARAMETER parameter_;
    ParserContext context_;
    AtapiDevice* device_ = nullptr;
    KernelDriverFlash* mtk_ = nullptr;
    PortFlash* port_ = nullptr;
    ImageClass imageClass_ = ImageClass::Other;
    std::vector<std::uint8_t> image_;
    bool special_ = false;
    std::mutex startMutex_;  // held by Start until the thread object is stored
    std::thread thread_;
};

}  // namespace atapi
