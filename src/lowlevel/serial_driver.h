#pragma once
// The port back-end of the updater: finds the ATAPI units on the IDE channels by probing their
// task-file registers itself, keeps them as drive records that the drive list and the update
// command read like those of the other back-ends, and updates the selected unit by switching its
// controller into flash mode and programming the drive's serial flash chip with the image.
//
// While it works with the ports, the operating system must keep its hands off the channels: the
// CD-ROM devices are taken out of the device tree before the first probe, and the hard-disk
// controllers and SCSI adapters are re-enumerated when the object goes, so that the system finds
// the drives again (with their new firmware).
//
// Construction, detection and destruction run on the user-interface thread; Update runs on the
// flash worker and calls the callbacks from there. One update at a time, no detection during one.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atapi/drive_info.h"
#include "atapi/flash_backends.h"
#include "lowlevel/port_atapi.h"
#include "lowlevel/port_engine_state.h"
#include "lowlevel/serial_flash_result.h"
#include "os/channel_device_manager.h"
#include "os/clock.h"
#include "os/port_io.h"

namespace lowlevel {

class SerialFlash;

// One unit found by port probing.
struct PortDriveRecord {
    atapi::DriveInfo info;
    std::uint16_t basePort = 0;  // the command-block base port of the unit's channel
};

struct SerialDriverSeams {
    os::Clock& clock;
    // Makes the port access; null when it could not be made at all. An unusable one says why in
    // `failure`.
    std::function<std::unique_ptr<os::PortIo>(std::string& failure)> createPortAccess;
    // Makes the device manager; null when it could not be made.
    std::function<std::unique_ptr<os::ChannelDeviceManager>()> createDeviceManager;
};

inline constexpr std::uint16_t kPrimaryChannel = 0x1F0;
inline constexpr std::uint16_t kSecondaryChannel = 0x170;

class TSerialDriver final : public atapi::PortFlash {
public:
    using Seams = SerialDriverSeams;

    explicit TSerialDriver(SerialDriverSeams seams);
    ~TSerialDriver() override;
    TSerialDriver(const TSerialDriver&) = delete;
    TSerialDriver& operator=(const TSerialDriver&) = delete;

    // The object constructed last; null when there is none.
    static TSerialDriver* Current();

    // Makes the port access and the device manager; true when both exist.
    bool CreatePortAccess();
    // True when the port access exists and can reach the ports.
    bool PortAccessUsable() const;
    // Why the port access is missing or unusable; "" when it is usable.
    const std::string& PortAccessFailure() const { return portFailure_; }

    // Rebuilds the drive records: legacy channels first, then the ranges of the hard-disk
    // controllers and the SCSI adapters. With `removeCdRoms` the CD-ROM devices leave the
    // device tree first. Without a device manager it finds nothing.
    void DetectDrives(bool removeCdRoms);

    int DriveCount() const { return driveCount_; }
    const PortDriveRecord* DriveAt(int index) const;
    PortDriveRecord* DriveAt(int index) {
        return const_cast<PortDriveRecord*>(static_cast<const TSerialDriver*>(this)->DriveAt(index));
    }
    bool SelectDrive(int index);
    const PortDriveRecord* SelectedDrive() const;
    int SelectedIndex() const { return selected_; }
    int ControllerCount() const { return controllerCount_; }
    int AdapterCount() const { return adapterCount_; }

    void SetProgressCallback(std::function<void(int)> progress) { progress_ = std::move(progress); }
    void SetStatusCallback(std::function<void(const std::string&)> status) { status_ = std::move(status); }
    // The image stays the caller's and must outlive the update.
    void SetImage(const std::uint8_t* image, std::uint32_t length);

    // The flash worker's view: the progress, the image, the update and its outcome.
    void SetProgress(atapi::UpdateProgress* progress) override;
    void SetImage(std::uint8_t* image, std::uint32_t length) override {
        SetImage(static_cast<const std::uint8_t*>(image), length);
    }
    // Programs the selected unit's serial flash with the image; true only when every block read
    // back equal. ResultCode() says why otherwise.
    bool Update() override;
    std::int32_t ResultCode() const override { return result_; }
    // Reads the selected unit's whole serial flash (the identified chip's size) with the same
    // read commands as the update's read-back, into `contents`. False, with ResultCode() saying
    // why, when the chip cannot be reached.
    bool ReadChip(std::vector<std::uint8_t>& contents);

    PortEngineState& Engine() { return engine_; }

private:
    void Status(const char* text);
    void Probe(std::uint16_t base, std::uint8_t driveSelect);
    void ProbeChannel(std::uint16_t base);
    // Probes the 8-port command ranges of the listed controllers of `kind`; returns how many
    // were listed.
    int ProbeControllers(os::ControllerKind kind, bool skipLegacy);
    bool Fail(SerialResult code);
    bool UnitSelected() const { return selected_ >= 0 && selected_ < driveCount_ && atapi_ != nullptr; }
    bool ReachChip(SerialFlash& chip);

    SerialDriverSeams seams_;
    std::function<void(int)> progress_;
    std::function<void(const std::string&)> status_;
    int controllerCount_ = 0;
    int adapterCount_ = 0;
    int selected_ = -1;
    int driveCount_ = 0;
    std::int32_t result_ = 0;
    std::array<PortDriveRecord, atapi::kDriveSlots> records_{};

    PortEngineState engine_;
    std::unique_ptr<os::PortIo> ports_;
    std::unique_ptr<os::ChannelDeviceManager> deviceManager_;
    std::unique_ptr<PortAtapi> atapi_;
    std::string portFailure_ = "no port access made";
};

}  // namespace lowlevel
