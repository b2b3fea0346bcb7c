#pragma once
// The drive back-end of a run as the drive list and the matching rules see it. Exactly one is
// active for the whole run: the kernel-driver path, the port path or the storage stack
// (`AtapiDevice`). All of them keep their drives as DriveInfo records; this interface gives the
// list what differs between them: how many drives there are, the drive by ordinal, the value a
// list line stores to find its drive again (`driveMap`), and selecting a drive for commands.

#include <cstdint>

#include "atapi/atapi_device.h"
#include "atapi/drive_info.h"

namespace drives {

enum class BackendKind : std::uint8_t {
    MtkDriver,     // the kernel driver on the IDE channels
    SerialDriver,  // port I/O to the drive's serial flash
    AtapiDevice,   // the storage stack
};

class DriveBackend {
public:
    virtual ~DriveBackend() = default;

    virtual BackendKind Kind() const = 0;

    // The number of drives the list walks by ordinal.
    virtual int DriveCount() = 0;

    // The drive of ordinal n (0 .. DriveCount() - 1); null for a record the back-end does not
    // return (an absent slot or position).
    virtual atapi::DriveInfo* DriveByOrdinal(int n) = 0;

    // What a list line stores for the drive of ordinal n: the slot (storage stack), the ordinal
    // (port path) or the IDE position channel x 2 + unit (kernel driver).
    virtual std::uint32_t EntryOf(int n, const atapi::DriveInfo& drive) = 0;

    // The drive a stored entry stands for, without selecting it; null when there is none.
    virtual atapi::DriveInfo* DriveByEntry(std::uint32_t entry) = 0;

    // Selects the drive of a stored entry for commands and returns its record; null when there
    // is none. A drive that cannot be opened still returns its record.
    virtual atapi::DriveInfo* SelectEntry(std::uint32_t entry) = 0;

    // The 16-bit port base of the device of ordinal n; only the port path has one.
    virtual std::uint16_t PortBase(int) { return 0; }

    // The matched-drive count: drives both present and updatable, over the drives by ordinal.
    // The kernel-driver back-end counts its eight positions instead, and by ordinal only when
    // none of them qualifies.
    virtual int EligibleCount();

    // The drive object of the storage stack; null on the other back-ends, where the rules that
    // address the drive through it do not apply.
    virtual atapi::AtapiDevice* Atapi() { return nullptr; }
};

// The storage-stack back-end over an AtapiDevice: slots are ordinals and entries alike.
class AtapiBackend final : public DriveBackend {
public:
    explicit AtapiBackend(atapi::AtapiDevice& device) : device_(device) {}

    BackendKind Kind() const override { return BackendKind::AtapiDevice; }
    int DriveCount() override { return device_.DriveCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return device_.DriveAt(n); }
    std::uint32_t EntryOf(int n, const atapi::DriveInfo&) override { return static_cast<std::uint32_t>(n); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override;
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override;
    atapi::AtapiDevice* Atapi() override { return &device_; }

private:
    atapi::AtapiDevice& device_;
};

}  // namespace drives
