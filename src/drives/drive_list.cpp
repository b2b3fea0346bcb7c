/*
 * Builds the main window's drive list from the active back-end and judges a selection.
 * BuildDriveList must run first. It lets the matching rules mark each drive, then fills the lines,
 * driveMap and detected-drives text in one pass, so all three stay in the same order. SelectionAt
 * turns a combo index into a checked selection. SelectionChanged selects that drive, asks the
 * family and strap rules again, and turns the verdict into a status and log lines.
 */
#include "drives/drive_list.h"

#include <cstdio>
#include <cstring>

#include "common/editions.h"
#include "common/texts.h"
#include "drives/rule_text.h"

namespace drives {
namespace {

constexpr std::uint8_t kDriveSelectMaster = 0xA0;
constexpr std::uint8_t kDriveSelectSlave = 0xB0;

bool PresentAndUpdatable(const atapi::DriveInfo* drive) { return drive != nullptr && drive->present && drive->updatable; }

}  // namespace

DriveList::DriveList(UpdateBackend& backend, MatchingRules& rules, const common::FlashOptions& options,
                     common::RunLog& log)
    : backend_(backend), rules_(rules), options_(options), log_(log) {}

std::string DriveList::FormatLine(int ordinal, const atapi::DriveInfo& drive) {
    char line[160];
    if (backend_.Traits().linesShowPort) {
        // lun 0 shows the master select value, and any other lun shows the slave value.
        const std::uint8_t select = drive.lun != 0 ? kDriveSelectSlave : kDriveSelectMaster;
        // Port lines show the port base as four hex digits and at most 28 characters of the
        // identity.
        std::snprintf(line, sizeof line, "[%04X/%02X] %.28s", backend_.PortBase(ordinal), select, drive.identity);
        return line;
    }
    // A drive without a drive letter has a root starting with '0': it shows a blank instead.
    char root[sizeof drive.rootPath];
    std::memcpy(root, drive.rootPath, sizeof root);
    // A terminated local copy lets the first character be blanked without touching the drive
    // record.
    root[sizeof root - 1] = '\0';
    if (root[0] == '0') root[0] = ' ';
    if (common::EditionOf(options_.Edition).wizard) {
        std::snprintf(line, sizeof line, "%.2s%24s %4s", root, drive.identity, drive.revision);
    } else {
        // Other editions lead with port-pathId-target-lun, for example "1-0-0-0", before the root,
        // identity and revision.
        std::snprintf(line, sizeof line, "%2d-%d-%d-%d %.2s%24s %4s", drive.port, drive.pathId, drive.target,
                      drive.lun, root, drive.identity, drive.revision);
    }
    return line;
}

void DriveList::BuildDriveList() {
    lines_.clear();
    detectedDrivesText_.clear();
    driveMap_.clear();

    rules_.MatchDrives();

    const int count = backend_.DriveCount();
    for (int n = 0; n < count; ++n) {
        const atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        // The repair line is logged for every present repair drive before the 16-line limit or the
        // updatable-only filter can skip any.
        if (drive != nullptr && drive->present && drive->repair) log_.LogLine("CHG:RP=1");
    }
    for (int n = 0; n < count && lines_.size() < kMaxListLines; ++n) {
        const atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        if (drive == nullptr) continue;
        if (options_.ListUpdatableOnly && !PresentAndUpdatable(drive)) continue;
        ListLine line{.text = FormatLine(n, *drive), .entry = backend_.EntryOf(n, *drive)};
        detectedDrivesText_ += line.text;
        detectedDrivesText_ += '\n';
        driveMap_.push_back(line.entry);
        lines_.push_back(std::move(line));
    }
    // updatable is read back through the stored entry, the same way a later selection finds its
    // drive.
    for (ListLine& line : lines_) line.updatable = PresentAndUpdatable(backend_.DriveByEntry(line.entry));
}

int DriveList::InitialLine() const {
    int chosen = 0;
    for (std::size_t line = 0; line < lines_.size(); ++line) {
        if (lines_[line].updatable) chosen = static_cast<int>(line);
    }
    return chosen;
}

Selection DriveList::SelectionAt(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size()) return {};
    return {line, lines_[static_cast<std::size_t>(line)].entry};
}

SelectionStatus DriveList::Refused(common::TextId text) const {
    return {.offered = false, .text = common::Str(text, common::LanguageOf(options_.Language)),
            .colour = StatusColour::Maroon};
}

bool DriveList::RevisionOfLine(int line, std::string& revision) {
    const Selection selection = SelectionAt(line);
    if (!selection.HasDrive()) return false;
    const atapi::DriveInfo* drive = backend_.DriveByEntry(selection.Entry());
    if (drive == nullptr) return false;
    revision.assign(drive->revision, ::strnlen(drive->revision, sizeof drive->revision));
    return true;
}

// The family and strap rules are asked again of the selected drive (they pass on back-ends whose
// drives cannot answer them).
std::optional<SelectionStatus> DriveList::SelectionChanged(const Selection& selection) {
    if (!selection.HasDrive()) return std::nullopt;
    atapi::DriveInfo* drive = backend_.SelectEntry(selection.Entry());
    if (drive == nullptr) return std::nullopt;
    // A failing rule clears updatable in the back-end's drive record itself, not only in the
    // returned status.
    if (!options_.SkipFamilyRules && !rules_.CheckFamilyRule(drive->slotIndex)) drive->updatable = false;
    if (!rules_.CheckStrapRule(drive->slotIndex)) drive->updatable = false;

    if (!drive->updatable) {
        log_.LogLine("CHG:E=0");
        return Refused(common::TextId::DriveNotAllowed);
    }
    log_.LogLine("CHG:E=1");
    // E=1 is logged before the same-version check, so a same-version refusal logs both E=1 and
    // EQ=1.
    if (options_.RefuseSameVersion && drive->sameRevision) {
        log_.LogLine("CHG:EQ=1");
        return Refused(common::TextId::DriveAlreadyLatest);
    }
    // Editions with a start button also refuse a downgrade warning of 1 or an equal revision, and
    // log nothing further.
    if (common::EditionOf(options_.Edition).startButton && (drive->downgradeWarning == 1 || drive->sameRevision)) {
        return Refused(common::TextId::DriveAlreadyLatest);
    }
    return SelectionStatus{
        .offered = true,
        .text = common::Str(common::TextId::DriveWillBeUpdated, common::LanguageOf(options_.Language)),
        .colour = StatusColour::Black,
        .oldRevision = std::string(drive->revision, ::strnlen(drive->revision, sizeof drive->revision)),
        .newRevision = rules_.Slot(drive->slotIndex).newRevision.substr(0, 4),
        .showsNewRevision = !(options_.ExtendedRevisions && backend_.Traits().longRevisions)};
}

bool DriveList::BackendHasNoDrive() { return backend_.DriveCount() == 0; }

int DriveList::MatchedDriveCount() { return backend_.EligibleCount(); }

}  // namespace drives
