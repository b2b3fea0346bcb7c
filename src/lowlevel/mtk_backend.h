#pragma once
// The drive list's view of the kernel-driver back-end: drives by ordinal are the present
// positions in position order; a list line stores the drive's IDE position (channel x 2 + unit).

#include "drives/drive_backend.h"
#include "lowlevel/mtk_driver.h"

namespace lowlevel {

class MtkBackend final : public drives::DriveBackend {
public:
    explicit MtkBackend(MtkDriver& driver) : driver_(driver) {}

    drives::BackendKind Kind() const override { return drives::BackendKind::MtkDriver; }
    int DriveCount() override { return driver_.PresentCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return driver_.NthPresentDrive(n); }
    std::uint32_t EntryOf(int, const atapi::DriveInfo& drive) override { return PositionOf(drive); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override;
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override;
    // The eight positions count first; by ordinal only when none of them qualifies.
    int EligibleCount() override;

    static std::uint32_t PositionOf(const atapi::DriveInfo& drive) {
        return static_cast<std::uint32_t>(drive.port * 2 + drive.target);
    }

private:
    MtkDriver& driver_;
};

}  // namespace lowlevel
