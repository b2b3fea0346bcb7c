#pragma once
// The record of one run that "/REPORT <file>" writes as JSON (docs/report.md): the drives the
// back-end found, what the run decided for each, and what came of it. The start-up, the drive list,
// the update command and the completion note their events here as the run passes them; noting
// sends nothing to a drive and changes nothing the run does. The document itself is made at the
// end (RunReportDocument), also when the run was refused or failed.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/drive_verdict.h"
#include "atapi/drive_info.h"
#include "common/flash_options.h"
#include "drives/update_backend.h"
#include "os/clock.h"

namespace app {

// The firmware saved before a drive was written, when the run made a backup of it.
struct BackupRecord {
    std::string file;
    std::string sha256;   // of the saved bytes, 64 lower-case hexadecimal digits
    std::string outcome;  // "saved", or why no backup could be made
};

// A point of the run: the machine's local date and time as the run log writes it, and the
// seconds since the run began on the run's clock.
struct RunMoment {
    std::string localTime;
    double seconds = 0;
};

struct DriveRecord {
    int ordinal = 0;          // the back-end's order of its drives
    std::string address;      // "E: 1-0-0-0" (storage stack), "ide 2" (kernel driver), "01F0/A0" (port level)
    std::string vendor;
    std::string product;
    std::string revisionBefore;
    std::string revisionAfter;  // as read again after the update; the same as before for a drive not written
    DriveVerdict verdict;
    bool started = false;                   // a flash worker was started for it
    std::optional<bool> succeeded;          // set once its worker has ended
    std::optional<drives::UpdateResultDetail> result;
    std::optional<RunMoment> start;
    std::optional<RunMoment> end;
    std::optional<BackupRecord> backup;
};

class RunReport {
public:
    // `localTime` gives the machine's local date and time; `clock` measures the run.
    RunReport(os::Clock& clock, std::function<std::string()> localTime);

    // The configuration block was decoded: its image slots can be read.
    void SetBlockDecoded() { blockDecoded_ = true; }
    bool BlockDecoded() const { return blockDecoded_; }

    // The run only looks ("/CHECK").
    void SetCheckOnly(bool checkOnly) { checkOnly_ = checkOnly; }
    bool CheckOnly() const { return checkOnly_; }

    // The start-up refused the run with this run-log code ("ADMIN=0", "DEV=0", ...); the first stays.
    void Stopped(std::string_view code);
    const std::string& StoppedBy() const { return stoppedBy_; }

    // Every drive of the back-end, after the matching rules: identity, address, revision and
    // verdict under `options`. Replaces what an earlier listing recorded.
    void RecordDrives(drives::UpdateBackend& backend, const common::FlashOptions& options);
    // The check-only run's verdict after the family and strap rules were asked of the drive.
    void SetVerdict(int ordinal, const DriveVerdict& verdict);

    // A flash worker starts for `drive` (the back-end's record of it).
    void DriveStarted(drives::UpdateBackend& backend, const atapi::DriveInfo* drive);
    // The worker for the drive `device` writes (or the back-end's selected drive) has ended.
    void DriveEnded(drives::UpdateBackend& backend, const atapi::AtapiDevice* device);
    // The drives were read again after the update.
    void RevisionsAfter(drives::UpdateBackend& backend);

    // The backup made (or tried) of `drive` before it was written.
    void SetBackup(drives::UpdateBackend& backend, const atapi::DriveInfo* drive, BackupRecord backup);

    const std::vector<DriveRecord>& Drives() const { return drives_; }
    const RunMoment& Begin() const { return begin_; }
    RunMoment Now();

private:
    DriveRecord* ByOrdinal(int ordinal);
    // The recorded drive whose back-end record `drive` is; null when none is.
    DriveRecord* ByRecord(drives::UpdateBackend& backend, const atapi::DriveInfo* drive);

    os::Clock& clock_;
    std::function<std::string()> localTime_;
    std::int64_t startCount_ = 0;
    RunMoment begin_;
    bool blockDecoded_ = false;
    bool checkOnly_ = false;
    std::string stoppedBy_;
    std::vector<DriveRecord> drives_;
};

// A text field of a drive record (vendor, product, revision), up to its end and without the blanks
// around it.
template <std::size_t N>
std::string DriveText(const char (&field)[N]) {
    std::string_view text(field, ::strnlen(field, N));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// The address a report gives the drive of ordinal `n`.
std::string DriveAddress(drives::UpdateBackend& backend, int n, const atapi::DriveInfo& drive);

}  // namespace app
