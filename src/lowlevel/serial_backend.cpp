/*
 * Adapts a TSerialDriver to the update back-end interface. Drive lookups, selection, redetection
 * and flash reads go straight to the driver. The update is handed to the parser with the driver
 * set as the record's port. Every method ignores its AtapiDevice argument, so the driver's
 * selected drive is the only target. After an update the driver's result code is logged, turned
 * into text by SerialResultText, and decides the outcome.
 */
#include "lowlevel/serial_backend.h"

#include <cstdio>

#include "atapi/hi_timer.h"
#include "lowlevel/serial_flash_result.h"
#include "lowlevel/wait_timings.h"

namespace lowlevel {
namespace {

// Fixed traits: progress is reported, the drive is neither prepared nor read back, and abnormal
// units are written too.
constexpr drives::BackendTraits kPortTraits{.reportsProgress = true,
                                            .hasBootVersion = false,
                                            .canReadBack = false,
                                            .preparesDrive = false,
                                            .writesSelectedDrive = true,
                                            .longRevisions = true,
                                            .linesShowPort = true,
                                            .writesAbnormalUnits = true,
                                            .name = "serial flash"};

}  // namespace

SerialBackend::SerialBackend(std::unique_ptr<TSerialDriver> driver, os::Clock& clock, drives::LogSink log)
    : driver_(std::move(driver)), clock_(clock), log_(std::move(log)) {}

const drives::BackendTraits& SerialBackend::Traits() const { return kPortTraits; }

const atapi::DriveInfo* SerialBackend::UpdateTarget(const atapi::AtapiDevice*) {
    const PortDriveRecord* record = driver_->SelectedDrive();
    return record != nullptr ? &record->info : nullptr;
}

void SerialBackend::StartUpdate(atapi::AtapiDevice*, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                                atapi::UpdateProgress& progress, atapi::ParserContext worker) {
    // The settings are copied into a record for the selected drive, and its port is pointed at the
    // driver so the parser's update runs through it.
    atapi::_STRUCT_THREAD_PARAMETER record = drives::SelectedDriveRecord(settings, progress);
    record.port = driver_.get();
    atapi::Parser::Start(record, std::move(worker));
}

// The engine's result code tells the outcome.
bool SerialBackend::CollectOutcome(atapi::AtapiDevice*, std::string& failedDrives) {
    const std::int32_t result = driver_->ResultCode();
    log_("SF:RC=" + std::to_string(result) + " " + SerialResultText(result));
    if (result == 0) return true;
    const PortDriveRecord* record = driver_->SelectedDrive();
    // A failure line shows the port base, LUN, vendor, product and revision in fixed widths; with
    // no selected drive the fields fall back to 0 and empty text.
    char line[96];
    std::snprintf(line, sizeof line, "%04X-%d %8s%16s%8s\n", record ? record->basePort : 0, record ? record->info.lun : 0,
                  record ? record->info.vendor : "", record ? record->info.product : "",
                  record ? record->info.revision : "");
    failedDrives += line;
    return false;
}

drives::UpdateResultDetail SerialBackend::ResultDetail(const atapi::AtapiDevice*) const {
    const std::int32_t result = driver_->ResultCode();
    return {.code = result, .text = SerialResultText(result)};
}

void SerialBackend::Reidentify(bool, std::optional<std::uint32_t>) {
    atapi::HiTimer timer(clock_);
    // The fixed pause comes before detection starts again; both arguments are ignored.
    timer.WaitSeconds(kRedetectPauseSeconds);
    driver_->DetectDrives(false);
}

bool SerialBackend::ReadWholeFlash(atapi::AtapiDevice*, std::vector<std::uint8_t>& flash, std::string& failure) {
    // An empty read counts as a failure even when the driver reports success; on failure the
    // buffer is cleared and the result code goes into the failure text.
    if (driver_->ReadChip(flash) && !flash.empty()) return true;
    const std::int32_t result = driver_->ResultCode();
    failure = "the serial flash could not be read: " + std::to_string(result) + " " + SerialResultText(result);
    flash.clear();
    return false;
}

}  // namespace lowlevel
