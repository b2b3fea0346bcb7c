#pragma once
// A MediaTek-based optical drive at the SCSI level: it receives 12-byte CDBs with their data
// phase and answers status, sense and data, as the drive firmware would. It is the oracle the
// host code is tested against, so it decodes everything it receives by itself.
//
// Thread-safe: one command at a time; the accessors may be called from any thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "os/scsi_transport.h"
#include "sim/buffer_commands.h"
#include "sim/download_commands.h"
#include "sim/drive_core.h"
#include "sim/fault_plan.h"
#include "sim/flash_mode_commands.h"
#include "sim/medium_commands.h"
#include "sim/vendor_commands.h"

namespace sim {

// The system error a request to a device that has left the bus ends with
// (ERROR_DEVICE_NOT_CONNECTED).
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

class MtkDrive {
public:
    MtkDrive(DriveConfig config, FakeClock& clock);

    MtkDrive(const MtkDrive&) = delete;
    MtkDrive& operator=(const MtkDrive&) = delete;

    // One command as the pass-through interface delivers it. The request's address fields are
    // not looked at; the buffer is read (data out) or written (data in) up to its length.
    os::PassThroughResult Execute(const os::PassThroughRequest& request);

    // State, for tests and the report.
    bool OnBus() const;
    DriveIdentity Identity() const;
    std::vector<std::uint8_t> Flash() const;
    DriveRecord Record() const;
    MediumState Medium() const;
    std::vector<std::uint8_t> Memory(std::uint32_t address, std::uint32_t length) const;
    const DriveConfig& Config() const { return core_.config(); }
    // Replaces the drive's own time on the clock: a command's, a commit's and the reboot's after
    // it (zero for a drive whose time is taken in real time around it).
    void SetTiming(double latencySeconds, double commitSeconds, double rebootSeconds);

    // What a person does: handle the disc and the tray, or switch the drive off and on (the
    // firmware in the flash boots, and a drive that had left the bus is back).
    void InsertDisc();
    void RemoveDisc();
    void PushTray();
    void PullTray();
    void PowerCycle();

private:
    Completion Dispatch(const Command& command);
    Completion Inquiry(const Command& command);
    Completion RequestSense(const Command& command);
    void RebootNow();

    mutable std::mutex mutex_;
    DriveCore core_;
    MediumCommands medium_;
    BufferCommands buffer_;
    VendorCommands vendor_;
    DownloadCommands downloads_;
    FlashModeCommands flashModes_;
    FaultPlan faults_;
    Sense lastSense_;
    bool onBus_ = true;
};

}  // namespace sim
