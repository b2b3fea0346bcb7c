/*
 * Implements the storage-stack back-end over one list drive object, device_, which enumerates and
 * selects drives. Each update instead gets a new AtapiDevice, built from the same environment by
 * OpenDrive. Entries are the slot numbers themselves, clamped by AsSlot. The flash worker gets a
 * copy of the caller's record pointed at the update's object. After the worker ends,
 * CollectOutcome reads a failed drive's identity again and ResultDetail turns the result code into
 * report text.
 */
#include "drives/storage_backend.h"

#include <cstdio>

#include "atapi/flash_dump.h"
#include "atapi/wait_timings.h"

namespace drives {
namespace {

// One past the last slot. AsSlot maps every larger entry to it, so a large uint32 never becomes a
// negative int.
constexpr std::uint32_t kNoEntry = atapi::kDriveSlots;

int AsSlot(std::uint32_t entry) { return static_cast<int>(entry < kNoEntry ? entry : kNoEntry); }

constexpr BackendTraits kStorageTraits{.reportsProgress = false,
                                       .hasBootVersion = true,
                                       .canReadBack = true,
                                       .preparesDrive = true,
                                       .writesSelectedDrive = false,
                                       .longRevisions = true,
                                       .linesShowPort = false,
                                       .writesAbnormalUnits = false,
                                       .name = "storage stack"};

}  // namespace

StorageBackend::StorageBackend(const atapi::AtapiEnvironment& environment, const atapi::DeviceSettings& settings)
    : environment_(environment), device_(environment, settings) {}

const BackendTraits& StorageBackend::Traits() const { return kStorageTraits; }

// DriveAt answers null for a slot at or beyond the table, so an entry out of range finds nothing.
atapi::DriveInfo* StorageBackend::DriveByEntry(std::uint32_t entry) { return device_.DriveAt(AsSlot(entry)); }

atapi::DriveInfo* StorageBackend::SelectEntry(std::uint32_t entry) {
    device_.SelectDrive(AsSlot(entry));
    // The record is looked up whether or not SelectDrive succeeded, as the interface asks.
    return device_.DriveAt(AsSlot(entry));
}

std::unique_ptr<atapi::AtapiDevice> StorageBackend::OpenDrive(std::uint32_t entry, const atapi::DeviceSettings& settings,
                                                              const LogSink& log) {
    auto device = std::make_unique<atapi::AtapiDevice>(environment_, settings);
    // The two log lines bracket the selection, so a log that ends at SP=2 shows the selection did
    // not return.
    if (log) log("SP=2");
    device->SelectDrive(static_cast<int>(entry));
    if (log) log("SP=3");
    return device;
}

// The drive's record in the list's drive object gives its image slot.
const atapi::DriveInfo* StorageBackend::UpdateTarget(const atapi::AtapiDevice* device) {
    return device != nullptr ? device_.DriveAt(device->CurrentIndex()) : nullptr;
}

void StorageBackend::StartUpdate(atapi::AtapiDevice* device, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                                 atapi::UpdateProgress&, atapi::ParserContext worker) {
    // The caller's settings stay untouched; only this copy points at the update's drive object.
    // Progress is not handed on, since this back-end does not report progress.
    atapi::_STRUCT_THREAD_PARAMETER record = settings;
    record.device = device;
    atapi::Parser::Start(record, std::move(worker));
}

// A failed write may already have changed what the drive reports (a banked transfer commits the
// bank with the identity first): the failure names the drive as it is now.
bool StorageBackend::CollectOutcome(atapi::AtapiDevice* device, std::string& failedDrives) {
    if (device == nullptr || device->UpdateResult() == atapi::kUpdateSuccess) return true;
    // Earlier answers are forgotten before the identity is read again, so the line shows what the
    // drive reports after the failed write.
    device->ForgetAnswers();
    device->ReadIdentity();
    const atapi::DriveInfo* drive = device->CurrentDrive();
    char line[96];
    // Without a drive record, port, path, target and lun print as 0. The %8s, %16s and %8s widths
    // right-align vendor, product and revision in columns, and snprintf cuts anything beyond 96
    // bytes.
    std::snprintf(line, sizeof line, "%2d-%d-%d-%d %8s%16s%8s\n", drive ? drive->port : 0, drive ? drive->pathId : 0,
                  drive ? drive->target : 0, drive ? drive->lun : 0, device->CurrentIdentity().vendor, device->CurrentIdentity().product,
                  device->CurrentIdentity().revision);
    failedDrives += line;
    return false;
}

UpdateResultDetail StorageBackend::ResultDetail(const atapi::AtapiDevice* device) const {
    const std::uint8_t result = device != nullptr ? device->UpdateResult() : atapi::kUpdateSuccess;
    switch (result) {
        case atapi::kUpdateSuccess: return {.code = result, .text = "the drive carries the new firmware"};
        case atapi::kUpdateVerifyMismatch: return {.code = result, .text = "the drive's flash does not hold the image"};
        default: return {.code = result, .text = "the firmware transfer failed"};
    }
}

void StorageBackend::ReidentifySlot(int slot) {
    if (!device_.SelectDrive(slot)) return;
    // A drive just written may need time before it answers, so its identity is waited for only
    // after the ready wait.
    device_.Readiness().WaitReady(atapi::kReidentifyReadySeconds);
    device_.WaitIdentity();
}

void StorageBackend::Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) {
    if (allDrives) {
        for (int slot = 0; slot < device_.DriveCount(); ++slot) ReidentifySlot(slot);
    } else if (selectedEntry) {
        ReidentifySlot(static_cast<int>(*selectedEntry));
    }
}

bool StorageBackend::ReleaseForRestart(int& driveIndex) {
    // The index is taken before closing, while the drive is still selected.
    driveIndex = device_.CurrentIndex();
    device_.CloseDrive();
    return true;
}

// The update's own drive object reads, so the list's drive stays selected as it was.
bool StorageBackend::ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure) {
    if (device == nullptr) {
        failure = "no drive object for the drive";
        return false;
    }
    return atapi::ReadWholeFlash(*device, flash, failure);
}

}  // namespace drives
