#pragma once
// The drive list's view of the port back-end: drives by ordinal are the units in the order the
// detection found them; a list line stores the ordinal, and the line shows the unit's port base.

#include "drives/drive_backend.h"
#include "lowlevel/serial_driver.h"

namespace lowlevel {

class SerialBackend final : public drives::DriveBackend {
public:
    explicit SerialBackend(TSerialDriver& driver) : driver_(driver) {}

    drives::BackendKind Kind() const override { return drives::BackendKind::SerialDriver; }
    int DriveCount() override { return driver_.DriveCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return Info(driver_.DriveAt(n)); }
    std::uint32_t EntryOf(int n, const atapi::DriveInfo&) override { return static_cast<std::uint32_t>(n); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override { return Info(driver_.DriveAt(Index(entry))); }
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override {
        if (!driver_.SelectDrive(Index(entry))) return nullptr;
        return Info(driver_.DriveAt(Index(entry)));
    }
    std::uint16_t PortBase(int n) override {
        const PortDriveRecord* record = driver_.DriveAt(n);
        return record != nullptr ? record->basePort : 0;
    }

private:
    static int Index(std::uint32_t entry) { return entry > 0x7FFFFFFFU ? -1 : static_cast<int>(entry); }
    static atapi::DriveInfo* Info(PortDriveRecord* record) { return record != nullptr ? &record->info : nullptr; }

    TSerialDriver& driver_;
};

}  // namespace lowlevel
