#pragma once
// The kernel-driver back-end: the drives on the eight IDE positions, reached through the vendor's
// kernel driver. Drives by ordinal are the present positions in position order; a list line
// stores the drive's IDE position (channel x 2 + unit). The update writes the selected position
// through the driver alone and reports its progress; there is no drive object to prepare or to
// read a boot version from.

#include <memory>

#include "drives/update_backend.h"
#include "lowlevel/mtk_driver.h"

namespace lowlevel {

class MtkBackend final : public drives::UpdateBackend {
public:
    MtkBackend(std::unique_ptr<MtkDriver> driver, drives::LogSink log);

    const drives::BackendTraits& Traits() const override;
    int DriveCount() override { return driver_->PresentCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return driver_->NthPresentDrive(n); }
    std::uint32_t EntryOf(int, const atapi::DriveInfo& drive) override { return PositionOf(drive); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override;
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override;
    // The eight positions count first; by ordinal only when none of them qualifies.
    int EligibleCount() override;
    std::uint32_t LastOpenError() const override { return driver_->LastSystemError(); }

    const atapi::DriveInfo* UpdateTarget(const atapi::AtapiDevice*) override { return driver_->SelectedDrive(); }
    void StartUpdate(atapi::AtapiDevice* device, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                     atapi::UpdateProgress& progress, atapi::ParserContext worker) override;
    bool CollectOutcome(atapi::AtapiDevice* device, std::string& failedDrives) override;
    drives::UpdateResultDetail ResultDetail(const atapi::AtapiDevice* device) const override;
    // All positions again, or the selected line's position.
    void Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) override;
    // The driver's chip dump of the selected position, the whole flash sequence around it.
    bool ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure) override;

    static std::uint32_t PositionOf(const atapi::DriveInfo& drive) {
        return static_cast<std::uint32_t>(drive.port * 2 + drive.target);
    }

    MtkDriver& Driver() { return *driver_; }

private:
    std::unique_ptr<MtkDriver> driver_;
    drives::LogSink log_;
};

}  // namespace lowlevel
