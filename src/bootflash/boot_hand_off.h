#pragma once
// The boot-time hand-off: no drive is reachable while Windows runs, so the update is left to a
// native flasher that the Session Manager starts at the next boot. The hand-off writes image 1 as
// "FW.bin" and the flasher for this Windows into the system directory, registers the flasher in the
// "BootExecute" list, on 64-bit Windows 7 and Server 2008 also writes and starts the copy program
// that carries both files out of the 32-bit view, tells the user and shuts the computer down.
//
// It is all or nothing: when any of those writes fails, what was written is taken back, the user
// is told that nothing will happen at the next boot, the computer stays on and the exit code
// reports the failure.

#include <cstdint>
#include <string>

#include "bootflash/install_journal.h"
#include "common/environment.h"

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

class BootTimeHandOff final : public common::BootTimeHandOffService {
public:
    void HandOff(app::TZerfinMain& window) override;

    // The outcome of the last hand-off.
    HandOffFailure LastFailure() const { return lastFailure_; }

private:
    HandOffFailure Install(app::TZerfinMain& window, InstallJournal& journal);
    void StartTestProgram(app::TZerfinMain& window);

    HandOffFailure lastFailure_ = HandOffFailure::None;
};

}  // namespace bootflash
