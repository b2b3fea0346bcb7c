#pragma once
// The process-wide option set: decoded once from the configuration block at start-up, then
// overridden by the command line. Written only during start-up, except the fields the update
// resets (WriteBootCode from WriteBootCodeDefault).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace common {

// The option position (1-based) that has the flash backed up before every write when it holds
// "1"; any other character leaves it off, as in packages made before it was read.
inline constexpr std::size_t kBackupOptionPosition = 30;

struct FlashOptions {
    // Option string (positions 1..29, reserved ones skipped).
    int Language = 0;  // 1 Traditional Chinese, 2 Japanese, other English
    bool WarnIfNewer = false;
    bool CheckDiscAndTray = false;
    bool WriteBootCode = false;
    bool RebootAfterUpdate = false;
    bool AutoStart = false;
    bool ExitAfterUpdate = false;
    int NoticeLevel = 0;
    int ImageCount = 0;
    bool UseMtkDriver = false;
    bool ListUpdatableOnly = false;
    bool ShowSuccessMessage = false;
    bool ShowRebootDialog = false;
    bool WarnIfSame = false;
    bool RefuseSameVersion = false;
    bool PostWriteCheck = false;
    bool CheckPower = false;
    bool UseSerialFlash = false;
    bool CheckOemTag = false;
    bool SkipAdminCheck = false;
    bool VerifyRevision = false;
    bool AutoCloseMessages = false;
    bool ForceFlash = false;
    bool Unattended = false;
    int CloseMessageSeconds = 0;
    bool ImagesEnciphered = false;

    // Option flags byte.
    bool MarkDriveMemory = false;
    bool FinalVendorCommand = false;
    bool BootTimeFallback = false;
    bool SkipFamilyRules = false;
    bool InstallerMode = false;
    bool RestartDeviceAfterUpdate = false;
    bool TrayOutBeforeWrite = false;

    std::int8_t Edition = 0;
    bool ExtendedRevisions = false;  // a LowRevision of the rules has more than 4 characters
    int TrayCycles = 0;
    std::uint32_t CloseTimerInterval = 0;  // milliseconds: CloseMessageSeconds * 1000
    bool WriteBootCodeDefault = false;

    // Run-time fields.
    bool LogEnabled = false;
    bool Silent = false;
    bool StayClosed = false;
    bool ExternalImage = false;
    bool WebSilentMode = false;
    std::uint8_t* CurrentImage = nullptr;
    std::size_t CurrentImageSize = 0;

    // Firmware backup and restore (option 30, "/BACKUP", "/RESTORE <file>").
    bool BackupBeforeWrite = false;
    std::optional<std::string> RestoreFile;  // the backup to write back, as named; unset: no restore
    // The drive a loaded backup came from, as its description says.
    std::string RestoreVendor;
    std::string RestoreProduct;
    std::uint32_t RestoreSize = 0;
    // A check-only run ("/CHECK"): the drives are listed and judged, nothing is written.
    bool CheckOnly = false;
};

}  // namespace common
