/*
 * Turns the run's record and the facts known at its end into one ordered JSON document, then
 * writes it as bytes through the file writer. RunReportDocument builds the drive, package, machine
 * and run sections from the helpers above it. Each helper only converts values, so the one order
 * the code needs is that the record is complete before the document is built. The run's end time
 * is read at that moment, and ordered JSON keeps the keys in the order written here.
 */
#include "app/run_report_json.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/program_version.h"
#include "common/config_decoder.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;

template <std::size_t N>
std::string FieldText(const common::TextField<N>& field) {
    // Stops at the first NUL or after N characters, so a field filled to the brim with no
    // terminator still gives all N characters.
    return std::string(field.data(), ::strnlen(field.data(), N));
}

Json Moment(const RunMoment& moment) { return Json{{"localTime", moment.localTime}, {"seconds", moment.seconds}}; }

template <typename T, typename Convert>
Json OrNull(const std::optional<T>& value, Convert convert) {
    // An absent value becomes JSON null rather than a missing key, so every drive object carries
    // the same keys.
    return value ? convert(*value) : Json(nullptr);
}

std::string BackendName(const common::FlashOptions& options) {
    // The flags are tried in this order, so with both set the name is "kernel-driver".
    if (options.UseMtkDriver) return "kernel-driver";
    if (options.UseSerialFlash) return "port-level";
    return "storage-stack";
}

std::string DriveOutcome(const DriveRecord& drive) {
    if (!drive.started) return "not-written";
    if (!drive.succeeded) return "unfinished";
    return *drive.succeeded ? "updated" : "failed";
}

// The run as a whole: refused by the start-up, a check's finding, or what came of its drives.
std::string RunResult(const RunReport& report) {
    // A start-up refusal outranks anything the drives say.
    if (!report.StoppedBy().empty()) return "refused";
    bool wouldWrite = false, written = false, failed = false;
    for (const DriveRecord& drive : report.Drives()) {
        wouldWrite = wouldWrite || drive.verdict.WouldWrite();
        written = written || (drive.succeeded && *drive.succeeded);
        // A started drive counts as failed unless it succeeded, so one drive updated and one
        // unfinished gives "failed", not "updated".
        failed = failed || (drive.started && !(drive.succeeded && *drive.succeeded));
    }
    // Check-only runs never report failure: one drive whose verdict would write gives
    // "would-update".
    if (report.CheckOnly()) return wouldWrite ? "would-update" : "nothing-to-do";
    if (failed) return "failed";
    return written ? "updated" : "nothing-done";
}

Json DriveDocument(const DriveRecord& drive) {
    const std::string_view reason = ReasonWord(drive.verdict.reason);
    return Json{
        {"ordinal", drive.ordinal},
        {"address", drive.address},
        {"vendor", drive.vendor},
        {"product", drive.product},
        {"revisionBefore", drive.revisionBefore},
        {"revisionAfter", drive.revisionAfter},
        {"decision", DecisionWord(drive.verdict.decision)},
        {"reason", reason.empty() ? Json(nullptr) : Json(reason)},
        {"asksUser", drive.verdict.asksUser},
        {"outcome", DriveOutcome(drive)},
        {"errorCode", OrNull(drive.result, [&](const drives::UpdateResultDetail& r) {
             // The error appears only when the drive recorded failure; a result kept after success
             // gives null.
             return drive.succeeded && !*drive.succeeded ? Json(r.code) : Json(nullptr);
         })},
        {"errorText", OrNull(drive.result, [&](const drives::UpdateResultDetail& r) {
             return drive.succeeded && !*drive.succeeded ? Json(r.text) : Json(nullptr);
         })},
        {"start", OrNull(drive.start, Moment)},
        {"end", OrNull(drive.end, Moment)},
        {"backup", OrNull(drive.backup, [](const BackupRecord& b) {
             return Json{{"file", b.file}, {"sha256", b.sha256}, {"outcome", b.outcome}};
         })},
    };
}

Json MachineDocument(const ReportFacts& facts) {
    std::string computerName;
    const bool named = facts.system.ComputerName(computerName);
    char versionCode[16];
    // Sixteen bytes hold "0x", eight hex digits and the terminator; 0xA00 becomes "0x00000A00".
    std::snprintf(versionCode, sizeof versionCode, "0x%08X", static_cast<unsigned>(facts.osInfo.VersionCode()));
    return Json{{"computerName", named ? Json(computerName) : Json(nullptr)},
                {"versionCode", versionCode},
                {"ntFamily", facts.osInfo.IsNT},
                {"wow64", facts.osInfo.IsWow64()},
                {"administrator", facts.osInfo.IsAdmin()}};
}

Json PackageDocument(const ReportFacts& facts) {
    Json images = Json::array();
    // An undecoded block leaves the list empty; slots run from 1 to ImageCount.
    for (int slot = 1; facts.blockDecoded && slot <= facts.options.ImageCount; ++slot) {
        const common::ImageSlot image = common::ImageSlotAt(facts.block, slot);
        images.push_back(Json{{"slot", slot}, {"newRevision", image.newRevision}, {"size", image.size}});
    }
    return Json{{"title", FieldText(facts.block.WindowTitle)},
                {"version", FieldText(facts.block.VersionText)},
                {"model", FieldText(facts.block.ModelText)},
                {"edition", facts.options.Edition},
                {"externalImage", facts.options.ExternalImage},
                {"images", images}};
}

}  // namespace

std::string RunReportDocument(RunReport& report, const ReportFacts& facts) {
    Json drives = Json::array();
    for (const DriveRecord& drive : report.Drives()) drives.push_back(DriveDocument(drive));
    const Json document{
        {"format", kReportFormat},
        {"program", Json{{"name", "zerfin"}, {"version", ProgramVersion()}}},
        {"package", PackageDocument(facts)},
        {"machine", MachineDocument(facts)},
        {"run",
         Json{{"mode", report.CheckOnly() ? "check" : "update"},
              {"arguments", facts.arguments},
              {"backend", BackendName(facts.options)},
              {"start", Moment(report.Begin())},
              {"end", Moment(report.Now())},
              {"result", RunResult(report)},
              {"stoppedBy", report.StoppedBy().empty() ? Json(nullptr) : Json(report.StoppedBy())},
              {"exitCode", facts.exitCode}}},
        {"drives", drives},
    };
    // Two-space indent and non-ASCII kept as is; invalid UTF-8 is replaced by U+FFFD instead of
    // throwing.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteRunReport(os::Files& files, const std::string& path, const std::string& document, os::WriteRefusal& why) {
    return files.WriteAll(path, std::vector<std::uint8_t>(document.begin(), document.end()), why);
}

}  // namespace app
