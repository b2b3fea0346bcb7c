/*
 * Adapts MtkDriver to the shared update back-end interface. List entries are IDE positions,
 * checked against kIdePositions before they reach the driver. An update hands the driver to
 * atapi::Parser inside the thread record, and the outcome is read back afterwards from the
 * driver's result code, which becomes a log line, a failed-drive line and a result text.
 * Reidentify and ReadWholeFlash re-probe positions through the driver, and ReadWholeFlash restores
 * the selection and the selected record afterwards.
 */
#include "lowlevel/mtk_backend.h"

#include <cstdio>

namespace lowlevel {
namespace {

// The one traits object Traits returns for every instance; these flags tell the shared update code
// which steps this back-end takes, such as writing the selected drive and reporting progress.
constexpr drives::BackendTraits kKernelDriverTraits{.reportsProgress = true,
                                                    .hasBootVersion = false,
                                                    .canReadBack = false,
                                                    .preparesDrive = false,
                                                    .writesSelectedDrive = true,
                                                    .longRevisions = false,
                                                    .linesShowPort = false,
                                                    .writesAbnormalUnits = false,
                                                    .name = "kernel driver"};

}  // namespace

// Takes ownership of the driver; every method dereferences driver_ without a check, so a non-null
// driver is a precondition.
MtkBackend::MtkBackend(std::unique_ptr<MtkDriver> driver, drives::LogSink log)
    : driver_(std::move(driver)), log_(std::move(log)) {}

const drives::BackendTraits& MtkBackend::Traits() const { return kKernelDriverTraits; }

// Entries 8 and up give nullptr; below that DriveAt returns the position's record whether or not a
// drive was found there.
atapi::DriveInfo* MtkBackend::DriveByEntry(std::uint32_t entry) {
    if (entry >= static_cast<std::uint32_t>(kIdePositions)) return nullptr;
    return driver_->DriveAt(static_cast<int>(entry));
}

// Selects before returning the record, so the pointer is the drive later requests address; the
// driver's ready byte is dropped.
atapi::DriveInfo* MtkBackend::SelectEntry(std::uint32_t entry) {
    if (entry >= static_cast<std::uint32_t>(kIdePositions)) return nullptr;
    driver_->SelectPosition(static_cast<int>(entry));
    return driver_->DriveAt(static_cast<int>(entry));
}

// Counts positions both present and updatable; with drives on positions 0 and 3 and only 3
// updatable, the count is 1. A count of zero falls back to the base class's count.
int MtkBackend::EligibleCount() {
    int count = 0;
    for (int position = 0; position < kIdePositions; ++position) {
        const atapi::DriveInfo* drive = driver_->DriveAt(position);
        if (drive->present && drive->updatable) ++count;
    }
    return count != 0 ? count : UpdateBackend::EligibleCount();
}

// The image goes to the driver whole, to be written.
void MtkBackend::StartUpdate(atapi::AtapiDevice*, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                             atapi::UpdateProgress& progress, atapi::ParserContext worker) {
    // Works on a copy of the selected drive's record; write = true and the image length (narrowed
    // to 32 bits) tell the driver to program rather than dump.
    atapi::_STRUCT_THREAD_PARAMETER record = drives::SelectedDriveRecord(settings, progress);
    record.mtk = driver_.get();
    record.mtkParameter.length = static_cast<std::uint32_t>(record.imageLength);
    record.mtkParameter.write = true;
    atapi::Parser::Start(record, std::move(worker));
}

// The driver object's result code tells the outcome.
bool MtkBackend::CollectOutcome(atapi::AtapiDevice*, std::string& failedDrives) {
    // Logged in decimal, for example "MTK:RC=9" after a page write failure; any nonzero code marks
    // the selected drive as failed.
    const std::uint8_t result = driver_->ResultCode();
    log_("MTK:RC=" + std::to_string(result));
    if (result == kMtkOk) return true;
    const atapi::DriveInfo* drive = driver_->SelectedDrive();
    char line[96];
    // Port, path, target and lun, then vendor, product and revision right-aligned to 8, 16 and 8
    // columns; snprintf cuts the line at 95 characters.
    std::snprintf(line, sizeof line, "%2d-%d-%d-%d %8s%16s%8s\n", drive->port, drive->pathId, drive->target, drive->lun,
                  drive->vendor, drive->product, drive->revision);
    failedDrives += line;
    return false;
}

drives::UpdateResultDetail MtkBackend::ResultDetail(const atapi::AtapiDevice*) const {
    const std::uint8_t result = driver_->ResultCode();
    // Kept for any code the switch does not list.
    const char* text = "the flash sequence failed";
    switch (result) {
        case kMtkOk: text = "the chip holds the image"; break;
        case kMtkBlockReadFailed: text = "a block read failed"; break;
        case kMtkPageWriteFailed: text = "a page write failed"; break;
        case kMtkEraseFailed: text = "the chip erase failed"; break;
        case kMtkVerifyFailed: text = "the chip does not read back as the image"; break;
        case kMtkChipUnknown: text = "the flash chip is not known"; break;
        case kMtkKeepAreaOutside: text = "the kept area lies outside the chip"; break;
        default: break;
    }
    // The code is passed through unchanged beside its text.
    return {.code = result, .text = text};
}

// allDrives wins over an entry; with neither, nothing is probed.
void MtkBackend::Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) {
    if (allDrives) {
        driver_->ScanAllPositions();
    } else if (selectedEntry) {
        driver_->SelectPosition(static_cast<int>(*selectedEntry));
        driver_->RescanSelected();
    }
}

// The sequence scans every position when it ends, which renews their records: the selected
// drive keeps the record (and the rules' verdicts) it had, and stays selected.
bool MtkBackend::ReadWholeFlash(atapi::AtapiDevice*, std::vector<std::uint8_t>& flash, std::string& failure) {
    // Saved first because the sequence's closing scan rewrites every position's record and may
    // move the selection.
    const int position = driver_->SelectedPosition();
    const atapi::DriveInfo kept = *driver_->SelectedDrive();
    driver_->SetFlashParameter(atapi::_MTKFLASH_PARAMETER{.write = false});
    driver_->RunFlashSequence();
    const std::uint8_t result = driver_->ResultCode();
    // Reset so a failed dump does not show up as the update outcome in a later CollectOutcome or
    // ResultDetail.
    driver_->SetResultCode(kMtkOk);
    driver_->SelectPosition(position);
    *driver_->DriveAt(position) = kept;
    flash = driver_->TakeDump();
    // Success needs both a clean result and a non-empty dump; otherwise the text names the code,
    // for example "...ended with result 8", and the buffer is emptied so no partial dump reaches
    // the caller.
    if (result == kMtkOk && !flash.empty()) return true;
    failure = "the kernel driver's dump ended with result " + std::to_string(result);
    flash.clear();
    return false;
}

}  // namespace lowlevel
