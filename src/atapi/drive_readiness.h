#pragma once
// What a drive object learns by combining standard commands: the tray and the disc, the kind of
// drive, and the waits for a drive that is becoming ready or reports UNIT ATTENTION.

#include <cstdint>

#include "atapi/standard_commands.h"

namespace atapi {

class AtapiDevice;

inline constexpr int kUnitAttentionLimit = 100;  // TEST UNIT READY calls ClearUnitAttention makes at most

// The answers of DriveClass.
enum DriveClassCode : std::uint8_t {
    kClassUnknown = 0,  // capabilities page unreadable
    kClassCdRom = 1,
    kClassDvdRom = 2,
    kClassCdWriter = 3,
    kClassCombo = 4,  // CD writer with DVD-ROM, or a writer whose profile set is not listed
    kClassDvdMinusR = 5,
    kClassDvdPlusR = 6,
    kClassDvdMinusRwOnly = 8,
    kClassDvdPlusRAndRw = 9,
    kClassDvdMinusRAndRw = 10,
    kClassAllDvdRecordable = 11,
};

class DriveReadiness {
public:
    explicit DriveReadiness(AtapiDevice& device) : device_(device), commands_(device) {}

    // Background format status 0..3 from READ DISC INFORMATION; 4 when it cannot be read.
    std::uint8_t BackgroundFormatStatus();
    bool IsTrayOpen();
    bool LoadTray();
    bool EjectTray();
    bool StopUnit();
    bool HasFeature(std::uint16_t feature);
    bool IsSlotLoading();
    std::uint8_t DriveClass();
    // TEST UNIT READY while the drive reports UNIT ATTENTION, at most kUnitAttentionLimit times.
    // False when the drive still reports it after the last one.
    bool ClearUnitAttention();
    // Waits until the drive is no longer becoming ready, at most `seconds` (no limit for 0 or
    // less). False only on time-out.
    bool WaitReady(double seconds);
    bool NoMediumPresent();

private:
    AtapiDevice& device_;
    StandardCommands commands_;
};

}  // namespace atapi
