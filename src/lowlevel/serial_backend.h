#pragma once
// The port-level back-end: the units the serial-flash engine detected on the IDE ports. Drives by
// ordinal are the units in the order the detection found them; a list line stores the ordinal
// and shows the unit's port base. The update writes the selected unit through the engine alone,
// with the image as the package carries it, and reports its progress.

#include <memory>

#include "drives/update_backend.h"
#include "lowlevel/serial_driver.h"
#include "os/clock.h"

namespace lowlevel {

class SerialBackend final : public drives::UpdateBackend {
public:
    SerialBackend(std::unique_ptr<TSerialDriver> driver, os::Clock& clock, drives::LogSink log);

    const drives::BackendTraits& Traits() const override;
    int DriveCount() override { return driver_->DriveCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return Info(driver_->DriveAt(n)); }
    std::uint32_t EntryOf(int n, const atapi::DriveInfo&) override { return static_cast<std::uint32_t>(n); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override { return Info(driver_->DriveAt(Index(entry))); }
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override {
        if (!driver_->SelectDrive(Index(entry))) return nullptr;
        return Info(driver_->DriveAt(Index(entry)));
    }
    std::uint16_t PortBase(int n) override {
        const PortDriveRecord* record = driver_->DriveAt(n);
        return record != nullptr ? record->basePort : 0;
    }

    const atapi::DriveInfo* UpdateTarget(const atapi::AtapiDevice*) override;
    void StartUpdate(atapi::AtapiDevice* device, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                     atapi::UpdateProgress& progress, atapi::ParserContext worker) override;
    bool CollectOutcome(atapi::AtapiDevice* device, std::string& failedDrives) override;
    drives::UpdateResultDetail ResultDetail(const atapi::AtapiDevice* device) const override;
    // The units are detected again (without taking CD-ROM devices out once more) after a pause.
    void Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) override;
    // The selected unit's serial flash, read in flash mode with the update's read commands.
    bool ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure) override;

    TSerialDriver& Driver() { return *driver_; }

private:
    static int Index(std::uint32_t entry) { return entry > 0x7FFFFFFFU ? -1 : static_cast<int>(entry); }
    static atapi::DriveInfo* Info(PortDriveRecord* record) { return record != nullptr ? &record->info : nullptr; }

    std::unique_ptr<TSerialDriver> driver_;
    os::Clock& clock_;
    drives::LogSink log_;
};

}  // namespace lowlevel
