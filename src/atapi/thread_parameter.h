#pragma once
// The flash worker's parameter record: filled by the update command for each drive it updates,
// copied by value into that drive's worker (atapi::Parser), and the only channel from the
// user-interface side to the worker. Pointers are borrowed: the main window keeps the objects,
// the image copy and the profile alive until the worker's end event has run.

#include <cstdint>

#include "os/files.h"

namespace atapi {

class AtapiDevice;
class KernelDriverFlash;
class PortFlash;

// The main window's progress (percent) and status-text callbacks, as the kernel-driver and
// port back-ends call them on the worker thread.
using ProgressCallback = void (*)(std::int32_t percent);
using StatusCallback = void (*)(const char* text);

// The kernel-driver flash parameters (32 bytes in the 32-bit program).
struct _MTKFLASH_PARAMETER {
    std::uint8_t* image = nullptr;    // image offset equals flash address; the chip's kept area is read into it
    const char* dumpFileName = nullptr;  // receives the chip's contents in dump mode
    std::uint32_t length = 0;         // bytes to program, at most 1048576
    bool write = false;               // program the image; false: dump the chip
    bool keepArea = false;            // take the range below from the chip before programming
    std::uint32_t keepStart = 0;
    std::uint32_t keepLength = 0;
    ProgressCallback progress = nullptr;
    StatusCallback status = nullptr;
};
static_assert(sizeof(void*) != 4 || sizeof(_MTKFLASH_PARAMETER) == 32);
static_assert(sizeof(void*) != 8 || sizeof(_MTKFLASH_PARAMETER) == 48);  // the 64-bit test build

struct _STRUCT_THREAD_PARAMETER {
    KernelDriverFlash* mtk = nullptr;         // the kernel-driver back-end, else none
    PortFlash* port = nullptr;                // the port back-end, else none
    AtapiDevice* device = nullptr;            // the drive's own device (may be none on the other back-ends)
    const std::uint8_t* image = nullptr;      // the drive's image; the worker prepares its own copy
    const std::uint8_t* slotBlock = nullptr;  // the image slot's 1024-byte table
    std::int32_t revisionSum = 0;             // first four characters of the new revision, signed, summed
    std::int32_t imageLength = 0;
    const std::uint8_t* profile = nullptr;    // an external flash profile, or none
    std::int32_t profileLength = 0;
    bool updateBootCode = false;
    bool postFlashHandshake = false;
    bool viaMtk = false;
    bool viaPort = false;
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
