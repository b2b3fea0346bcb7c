#pragma once
// Drives that take their time for real: a storage stack around another one (a simulated machine's)
// whose devices sleep every command's modelled drive time in real time. The model: a fixed time a
// command, the data phase at a transfer rate, and for a commit (WRITE BUFFER with control byte 0x80
// or 0xA0) the flash programming and the drive's reboot after it, both slept within the commit
// command: the drive answers it once it has restarted. The drive behind the device should answer at
// once (its own times zero), or its time counts twice.
//
// Used by zerfin-sim (ZERFIN_SIM_REALTIME, see real_time_machine.h) and the real-time update
// benchmark, which watches every command (recording it, noting when a drive worked).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/scsi_transport.h"

namespace simulated {

struct DriveTime {
    double fixedSeconds = 0.0005;
    double bytesPerSecond = 16.7e6;
    double commitSeconds = 6.0;
    double rebootSeconds = 4.0;

    // The real time one command takes.
    double Of(const os::PassThroughRequest& request) const;
};

// Reads the figures of a DriveTime from a text such as "fixed-us=500 mbps=16.7 commit-s=6 reboot-s=4"
// (any of them, separated by blanks or commas; "1" or an empty text keeps every default). False,
// with a message, on an unknown name, a malformed or negative figure, or a rate of 0.
bool ReadDriveTime(std::string_view text, DriveTime& time, std::string& error);

// Told of every command a real-time device passes on, on the thread that sends it.
class DriveWatcher {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~DriveWatcher() = default;
    // Before the command reaches the drive named `drive` (as the storage stack opened it).
    virtual void Sending(const std::string& drive, const os::PassThroughRequest& request) = 0;
    // When the drive began the command and when its time was over.
    virtual void Worked(TimePoint begin, TimePoint end) = 0;
    // The drive's answer, once the command's time was over.
    virtual void Answered(const std::string& drive, const os::PassThroughRequest& request,
                          const os::PassThroughResult& result) {
        (void)drive;
        (void)request;
        (void)result;
    }
};

// One drive that takes the modelled time for real. A command's time is slept once the drive has
// answered, until the command comes due. The system's sleep on Windows counts whole milliseconds (a
// shorter one returns at once), so there the part of a millisecond left over is owed and slept with
// the drive's next command: a series of commands takes its whole time, each one to within a
// millisecond. Time owed is forgiven when the drive sat idle longer than that.
class RealTimeDevice final : public os::ScsiDevice {
public:
    // `time` and `watcher` (which may be null) must outlive the device.
    RealTimeDevice(std::unique_ptr<os::ScsiDevice> inner, std::string name, const DriveTime& time,
                   DriveWatcher* watcher)
        : inner_(std::move(inner)), name_(std::move(name)), time_(time), watcher_(watcher) {}

    os::PassThroughResult PassThrough(const os::PassThroughRequest& request) override;
    bool GetAddress(os::ScsiAddress& address, std::uint32_t& length) override {
        return inner_->GetAddress(address, length);
    }
    bool QueryProperty(std::span<std::uint8_t, 40> block) override { return inner_->QueryProperty(block); }

private:
    using Steady = std::chrono::steady_clock;
#if defined(_WIN32)
    static constexpr Steady::duration kSleepStep = std::chrono::milliseconds(1);
#else
    static constexpr Steady::duration kSleepStep = Steady::duration::zero();
#endif
    static void SleepUntil(Steady::time_point due);

    std::unique_ptr<os::ScsiDevice> inner_;
    std::string name_;
    const DriveTime& time_;
    DriveWatcher* watcher_;
    std::mutex mutex_;
    Steady::time_point due_{};  // when the drive is done with the commands it was given
};

// A storage stack whose drives take their time for real; everything else is the inner stack's.
class RealTimeStorage final : public os::StorageSystem {
public:
    // `inner`, `time` and `watcher` (which may be null) must outlive the stack and its devices.
    RealTimeStorage(os::StorageSystem& inner, const DriveTime& time, DriveWatcher* watcher)
        : inner_(inner), time_(time), watcher_(watcher) {}

    std::vector<std::string> LogicalDriveRoots() override { return inner_.LogicalDriveRoots(); }
    os::DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
    std::unique_ptr<os::ScsiDevice> Open(const std::string& name, std::uint32_t& lastError) override {
        return Wrap(inner_.Open(name, lastError), name);
    }
    std::unique_ptr<os::ScsiDevice> OpenShared(const std::string& name, os::ShareMode share,
                                               std::uint32_t& lastError) override {
        return Wrap(inner_.OpenShared(name, share, lastError), name);
    }

private:
    std::unique_ptr<os::ScsiDevice> Wrap(std::unique_ptr<os::ScsiDevice> device, const std::string& name);

    os::StorageSystem& inner_;
    const DriveTime& time_;
    DriveWatcher* watcher_;
};

}  // namespace simulated
