#pragma once
// The flash worker's parameter record: filled by the update command for each drive it updates,
// copied by value into that drive's worker (atapi::Parser), and the only channel from the
// user-interface side to the worker. Pointers are borrowed: the main window keeps the objects,
// the image copy and the profile alive until the worker's end event has run.

#include <cstdint>
#include <span>
#include <string>

#include "os/files.h"

namespace atapi {

class AtapiDevice;
class KernelDriverFlash;
class PortFlash;

// Where the kernel-driver and port back-ends report an update's progress (percent) and the text
// of each step. They call it on the worker thread; its owner brings the effect to the
// user-interface thread.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    virtual void Percent(std::int32_t percent) = 0;
    virtual void Status(const std::string& text) = 0;
};

// The kernel-driver flash parameters.
struct _MTKFLASH_PARAMETER {
    std::uint8_t* image = nullptr;    // image offset equals flash address; the chip's kept area is read into it
    const char* dumpFileName = nullptr;  // receives the chip's contents in dump mode
    std::uint32_t length = 0;         // bytes to program, at most 1048576
    bool write = false;               // program the image; false: dump the chip
    bool keepArea = false;            // take the range below from the chip before programming
    std::uint32_t keepStart = 0;
    std::uint32_t keepLength = 0;
    UpdateProgress* progress = nullptr;  // progress and step texts, or none
};

struct _STRUCT_THREAD_PARAMETER {
    // The back-end the worker writes through: the kernel driver when `mtk` is set, else the port
    // level when `port` is set, else the drive object.
    KernelDriverFlash* mtk = nullptr;
    PortFlash* port = nullptr;
    AtapiDevice* device = nullptr;            // the drive's own device (may be none on the other back-ends)
    std::span<const std::uint8_t> image;      // the drive's image; the worker prepares its own copy
    const std::uint8_t* slotBlock = nullptr;  // the image slot's 1024-byte table
    std::int32_t revisionSum = 0;             // first four characters of the new revision, signed, summed
    std::int32_t imageLength = 0;
    const std::uint8_t* profile = nullptr;    // an external flash profile, or none
    std::int32_t profileLength = 0;
    bool updateBootCode = false;
    bool postFlashHandshake = false;
    bool bootTimeFallback = false;
    bool externalImage = false;
    _MTKFLASH_PARAMETER mtkParameter{};       // zero except on the kernel-driver and port back-ends
    bool postWriteCheck = false;
    std::int32_t trayCycles = 0;
    bool useTaggedDownload = false;           // the slot's kind is not 'B'
    bool verifyRevision = false;
    bool extendedRevisions = false;
    const char* newRevision = nullptr;
    bool markDriveMemory = false;
    bool finalVendorCommand = false;
    bool stayClosedHit = false;
    bool powerCycle = false;
    bool logCommands = false;
    os::AppendFile* logFile = nullptr;
};

}  // namespace atapi
