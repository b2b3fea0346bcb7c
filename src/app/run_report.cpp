/*
 * Collects the report's per-drive entries. RecordDrives takes a snapshot of each drive's address,
 * identity and verdict. DriveStarted and DriveEnded stamp moments and results, RevisionsAfter
 * fills revisions by address, and SetBackup attaches the backup. Events map a backend record to
 * its ordinal, then to the recorded drive, so drives missing from the last listing are ignored.
 * Now measures seconds from the counter read at construction.
 */
#include "app/run_report.h"

#include <cstdio>

namespace app {

std::string DriveAddress(drives::UpdateBackend& backend, int n, const atapi::DriveInfo& drive) {
    char text[48];
    if (backend.Traits().linesShowPort) {
        // E.g. port base 0x1F0 with lun 0 gives "01F0/A0"; any nonzero lun gives "B0".
        std::snprintf(text, sizeof text, "%04X/%s", backend.PortBase(n), drive.lun != 0 ? "B0" : "A0");
    } else if (!backend.Traits().preparesDrive) {
        // The kernel driver's IDE position: channel x 2 + unit.
        std::snprintf(text, sizeof text, "ide %d", drive.port * 2 + drive.target);
    } else {
        std::string root = DriveText(drive.rootPath);
        // A root "E:\" with 1,0,0,0 gives "E: 1-0-0-0"; an empty root gives "1-0-0-0".
        if (!root.empty() && root.back() == '\\') root.pop_back();
        std::snprintf(text, sizeof text, "%s%s%d-%d-%d-%d", root.c_str(), root.empty() ? "" : " ", drive.port,
                      drive.pathId, drive.target, drive.lun);
    }
    return text;
}

RunReport::RunReport(os::Clock& clock, std::function<std::string()> localTime)
    : clock_(clock), localTime_(std::move(localTime)) {
    // The start count is read before begin_, so begin_.seconds is near 0; a failed read leaves
    // startCount_ at 0.
    clock_.Counter(startCount_);
    begin_ = Now();
}

RunMoment RunReport::Now() {
    std::int64_t count = 0;
    std::int64_t perSecond = 0;
    RunMoment moment{.localTime = localTime_ ? localTime_() : std::string()};
    // E.g. 3,000,000 counts at 1,000,000 per second give 3.0; a failed read or a zero frequency
    // leaves 0.
    if (clock_.Counter(count) && clock_.Frequency(perSecond) && perSecond > 0)
        moment.seconds = static_cast<double>(count - startCount_) / static_cast<double>(perSecond);
    return moment;
}

void RunReport::Stopped(std::string_view code) {
    // The first code stays; later calls change nothing.
    if (stoppedBy_.empty()) stoppedBy_ = code;
}

void RunReport::RecordDrives(drives::UpdateBackend& backend, const common::FlashOptions& options) {
    drives_.clear();
    for (int n = 0; n < backend.DriveCount(); ++n) {
        const atapi::DriveInfo* drive = backend.DriveByOrdinal(n);
        // Null ordinals are skipped, so recorded ordinals can have gaps.
        if (drive == nullptr) continue;
        DriveRecord record{.ordinal = n,
                           .address = DriveAddress(backend, n, *drive),
                           .vendor = DriveText(drive->vendor),
                           .product = DriveText(drive->product),
                           .revisionBefore = DriveText(drive->revision),
                           .verdict = VerdictOf(*drive, options)};
        // Starts equal to before; RevisionsAfter overwrites it only for started drives.
        record.revisionAfter = record.revisionBefore;
        drives_.push_back(std::move(record));
    }
}

DriveRecord* RunReport::ByOrdinal(int ordinal) {
    for (DriveRecord& record : drives_)
        if (record.ordinal == ordinal) return &record;
    return nullptr;
}

DriveRecord* RunReport::ByRecord(drives::UpdateBackend& backend, const atapi::DriveInfo* drive) {
    if (drive == nullptr) return nullptr;
    for (int n = 0; n < backend.DriveCount(); ++n)
        if (backend.DriveByOrdinal(n) == drive) return ByOrdinal(n);
    return nullptr;
}

void RunReport::SetVerdict(int ordinal, const DriveVerdict& verdict) {
    if (DriveRecord* record = ByOrdinal(ordinal)) record->verdict = verdict;
}

void RunReport::DriveStarted(drives::UpdateBackend& backend, const atapi::DriveInfo* drive) {
    DriveRecord* record = ByRecord(backend, drive);
    if (record == nullptr) return;
    record->started = true;
    record->start = Now();
}

void RunReport::DriveEnded(drives::UpdateBackend& backend, const atapi::AtapiDevice* device) {
    // UpdateTarget turns the device into the drive record it writes.
    DriveRecord* record = ByRecord(backend, backend.UpdateTarget(device));
    // An end without a start is ignored; success means result code 0.
    if (record == nullptr || !record->started) return;
    record->result = backend.ResultDetail(device);
    record->succeeded = record->result->code == 0;
    record->end = Now();
}

void RunReport::RevisionsAfter(drives::UpdateBackend& backend) {
    for (int n = 0; n < backend.DriveCount(); ++n) {
        const atapi::DriveInfo* drive = backend.DriveByOrdinal(n);
        if (drive == nullptr) continue;
        const std::string address = DriveAddress(backend, n, *drive);
        for (DriveRecord& record : drives_) {
            // Matched by address, not by ordinal or pointer.
            if (record.started && record.address == address) record.revisionAfter = DriveText(drive->revision);
        }
    }
}

void RunReport::SetBackup(drives::UpdateBackend& backend, const atapi::DriveInfo* drive, BackupRecord backup) {
    if (DriveRecord* record = ByRecord(backend, drive)) record->backup = std::move(backup);
}

}  // namespace app
