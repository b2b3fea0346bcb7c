#pragma once
// The storage-stack back-end: the drives the system's storage stack shows, reached through an
// AtapiDevice. Slots are ordinals and entries alike. Every drive of an update gets a drive object
// of its own and the preparation, and the flash worker writes it through that object.

#include "drives/update_backend.h"

namespace drives {

class StorageBackend final : public UpdateBackend {
public:
    // Makes the list's drive object, which enumerates the drives; throws when the system refuses
    // what it needs. `environment` also serves the drive objects of an update.
    StorageBackend(const atapi::AtapiEnvironment& environment, const atapi::DeviceSettings& settings);

    const BackendTraits& Traits() const override;
    int DriveCount() override { return device_.DriveCount(); }
    atapi::DriveInfo* DriveByOrdinal(int n) override { return device_.DriveAt(n); }
    std::uint32_t EntryOf(int n, const atapi::DriveInfo&) override { return static_cast<std::uint32_t>(n); }
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override;
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override;
    atapi::AtapiDevice* RuleDevice() override { return &device_; }
    std::uint32_t LastOpenError() const override { return device_.LastOpenError(); }

    std::unique_ptr<atapi::AtapiDevice> OpenDrive(std::uint32_t entry, const atapi::DeviceSettings& settings,
                                                  const LogSink& log) override;
    const atapi::DriveInfo* UpdateTarget(const atapi::AtapiDevice* device) override;
    void StartUpdate(atapi::AtapiDevice* device, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                     atapi::UpdateProgress& progress, atapi::ParserContext worker) override;
    bool CollectOutcome(atapi::AtapiDevice* device, std::string& failedDrives) override;
    UpdateResultDetail ResultDetail(const atapi::AtapiDevice* device) const override;
    void Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) override;
    bool ReleaseForRestart(int& driveIndex) override;
    bool ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure) override;

    // The list's drive object.
    atapi::AtapiDevice& Device() { return device_; }

private:
    void ReidentifySlot(int slot);

    atapi::AtapiEnvironment environment_;
    atapi::AtapiDevice device_;
};

}  // namespace drives
