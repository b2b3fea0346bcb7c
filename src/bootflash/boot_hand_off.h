#pragma once
// The boot-time hand-off: no drive is reachable while Windows runs, so the update is left to a
// native flasher that the Session Manager starts at the next boot. The hand-off writes image 1 as
// "FW.bin" and the flasher for this Windows into the system directory, registers the flasher in the
// "BootExecute" list, and on 64-bit Windows 7 and Server 2008 also writes and starts the copy
// program that carries both files out of the 32-bit view. The caller then tells the user and shuts
// the computer down.
//
// It is all or nothing: when any of those writes fails, what was written is taken back and the
// failure returned; the caller tells the user that nothing will happen at the next boot, keeps the
// computer on and reports the failure in the exit code.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bootflash/install_journal.h"
#include "common/config_block.h"
#include "common/environment.h"
#include "common/flash_options.h"
#include "common/image_store.h"
#include "common/os_info.h"

namespace bootflash {

inline constexpr const char* kImageFileName = "FW.bin";
inline constexpr const char* kFlasherName = "NtKorvet.exe";
inline constexpr const char* kTestProgramName = "testprog.exe";
inline constexpr const char* kCopyProgramPath = "\\SysWOW64\\CopyFile.exe";
// Executable-area slot indexes of the two copy programs.
inline constexpr std::size_t kCopyFileWin7Slot = 10;
inline constexpr std::size_t kCopyFile2k8Slot = 11;

// Why a hand-off did not complete (None when it did).
enum class HandOffFailure : std::uint8_t {
    None,
    ImageNotDeciphered,     // image 1 lies outside the image area
    NoDirectory,            // the system or Windows directory cannot be told
    ImageNotWritten,        // "FW.bin" could not be written
    FlasherNotInstalled,    // no flasher for this Windows, an empty slot, or its file not written
    BootExecuteNotSet,      // the Session Manager refused the list
    CopyProgramNotWritten,  // the copy program's slot is empty or its file not written
    CopyProgramNotStarted,  // the command interpreter could not be started
};

// What the hand-off works with: the run's seams and system facts, its options, the package's
// configuration block, executable area and images, and a service of the run.
struct HandOffRequest {
    const common::Environment& environment;
    common::OSInfo& osInfo;
    const common::FlashOptions& options;
    const common::ConfigBlock& block;
    const common::ExecutableArea& executables;
    // The package's images, deciphered as the update writes them.
    common::ImageStore& images;
    std::function<void(std::string_view line)> logLine;
};

// Leaves the update to the next boot. None when everything is in place.
HandOffFailure HandOffToBootTime(const HandOffRequest& request);

// A run's way of handing off (HandOffToBootTime, or what a test puts in its place).
using HandOff = std::function<HandOffFailure(const HandOffRequest& request)>;

}  // namespace bootflash
