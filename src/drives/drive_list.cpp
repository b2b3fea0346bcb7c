#include "drives/drive_list.h"

#include <cstdio>
#include <cstring>

#include "common/editions.h"
#include "common/texts.h"
#include "drives/rule_text.h"

namespace drives {
namespace {

constexpr int kLabelGap = 10;
constexpr std::uint8_t kDriveSelectMaster = 0xA0;
constexpr std::uint8_t kDriveSelectSlave = 0xB0;

void SetTextColour(ui::Label& label, ui::Color colour) {
    ui::Font font = label.GetFont();
    font.color = colour;
    label.SetFont(font);
}

std::string Status(common::TextId text, const common::FlashOptions& options) {
    return common::Str(text, common::LanguageOf(options.Language));
}

}  // namespace

void LayOutRevisionLabels(const ui::Label& lblUpdateMsg, ui::Label& lblOldFW, ui::Label& lblTo, ui::Label& lblNewFW) {
    const int middle = lblUpdateMsg.Top() + lblUpdateMsg.Height() / 2;
    lblOldFW.SetLeft(lblUpdateMsg.Left() + lblUpdateMsg.Width() + kLabelGap);
    lblTo.SetLeft(lblOldFW.Left() + lblOldFW.Width() + kLabelGap);
    lblNewFW.SetLeft(lblTo.Left() + lblTo.Width() + kLabelGap);
    for (ui::Label* label : {&lblOldFW, &lblTo, &lblNewFW}) label->SetTop(middle - label->Height() / 2);
}

DriveList::DriveList(DriveBackend& backend, MatchingRules& rules, const common::FlashOptions& options, common::RunLog& log,
                     DriveListControls controls, Relayout relayout)
    : backend_(backend),
      rules_(rules),
      options_(options),
      log_(log),
      controls_(controls),
      relayout_(std::move(relayout)) {}

std::string DriveList::FormatLine(int ordinal, const atapi::DriveInfo& drive) {
    char line[160];
    if (backend_.Kind() == BackendKind::SerialDriver) {
        const std::uint8_t select = drive.lun != 0 ? kDriveSelectSlave : kDriveSelectMaster;
        std::snprintf(line, sizeof line, "[%04X/%02X] %.28s", backend_.PortBase(ordinal), select, drive.identity);
        return line;
    }
    // A drive without a drive letter has a root starting with '0': it shows a blank instead.
    char root[sizeof drive.rootPath];
    std::memcpy(root, drive.rootPath, sizeof root);
    root[sizeof root - 1] = '\0';
    if (root[0] == '0') root[0] = ' ';
    if (common::EditionOf(options_.Edition).wizard) {
        std::snprintf(line, sizeof line, "%.2s%24s %4s", root, drive.identity, drive.revision);
    } else {
        std::snprintf(line, sizeof line, "%2d-%d-%d-%d %.2s%24s %4s", drive.port, drive.pathId, drive.target,
                      drive.lun, root, drive.identity, drive.revision);
    }
    return line;
}

void DriveList::BuildDriveList() {
    controls_.cboDrives.ClearItems();
    detectedDrivesText_.clear();
    driveMap_.clear();

    rules_.MatchDrives();

    const int count = backend_.DriveCount();
    for (int n = 0; n < count; ++n) {
        const atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        if (drive != nullptr && drive->present && drive->repair) log_.LogLine("CHG:RP=1");
    }
    for (int n = 0; n < count && driveMap_.size() < kMaxListLines; ++n) {
        const atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        if (drive == nullptr) continue;
        if (options_.ListUpdatableOnly && !(drive->present && drive->updatable)) continue;
        const std::string line = FormatLine(n, *drive);
        detectedDrivesText_ += line;
        detectedDrivesText_ += '\n';
        controls_.cboDrives.AddItem(line);
        driveMap_.push_back(backend_.EntryOf(n, *drive));
    }

    controls_.cboDrives.SetItemIndex(0);
    for (std::size_t line = 0; line < driveMap_.size(); ++line) {
        const atapi::DriveInfo* drive = backend_.DriveByEntry(driveMap_[line]);
        if (drive != nullptr && drive->present && drive->updatable) controls_.cboDrives.SetItemIndex(static_cast<int>(line));
    }
}

void DriveList::ShowRefused(const std::string& status) {
    controls_.cmdUpdate.SetEnabled(false);
    controls_.lblOldFW.SetVisible(false);
    controls_.lblTo.SetVisible(false);
    controls_.lblNewFW.SetVisible(false);
    controls_.lblUpdateMsg.SetCaption(status);
    SetTextColour(controls_.lblUpdateMsg, ui::kMaroon);
}

bool DriveList::RevisionOfLine(int line, std::string& revision) {
    if (line < 0 || static_cast<std::size_t>(line) >= driveMap_.size()) return false;
    const atapi::DriveInfo* drive = backend_.DriveByEntry(driveMap_[static_cast<std::size_t>(line)]);
    if (drive == nullptr) return false;
    revision.assign(drive->revision, ::strnlen(drive->revision, sizeof drive->revision));
    return true;
}

void DriveList::cboDrivesChange() {
    const int line = controls_.cboDrives.ItemIndex();
    if (line < 0 || static_cast<std::size_t>(line) >= driveMap_.size()) return;
    atapi::DriveInfo* drive = backend_.SelectEntry(driveMap_[static_cast<std::size_t>(line)]);
    if (drive == nullptr) return;
    if (backend_.Kind() == BackendKind::AtapiDevice) {
        if (!options_.SkipFamilyRules && !rules_.CheckFamilyRule(drive->slotIndex)) drive->updatable = false;
        if (!rules_.CheckStrapRule(drive->slotIndex)) drive->updatable = false;
    }

    if (!drive->updatable) {
        log_.LogLine("CHG:E=0");
        ShowRefused(Status(common::TextId::DriveNotAllowed, options_));
        return;
    }
    log_.LogLine("CHG:E=1");
    if (options_.RefuseSameVersion && drive->sameRevision) {
        ShowRefused(Status(common::TextId::DriveAlreadyLatest, options_));
        log_.LogLine("CHG:EQ=1");
        return;
    }
    if (common::EditionOf(options_.Edition).startButton && (drive->downgradeWarning == 1 || drive->sameRevision)) {
        ShowRefused(Status(common::TextId::DriveAlreadyLatest, options_));
        return;
    }

    controls_.cmdUpdate.SetEnabled(true);
    controls_.lblOldFW.SetVisible(true);
    controls_.lblTo.SetVisible(true);
    controls_.lblNewFW.SetVisible(true);
    controls_.lblUpdateMsg.SetCaption(Status(common::TextId::DriveWillBeUpdated, options_));
    SetTextColour(controls_.lblUpdateMsg, ui::kBlack);
    SetTextColour(controls_.lblTo, ui::kBlack);
    controls_.lblNewFW.SetCaption(rules_.Slot(drive->slotIndex).newRevision.substr(0, 4));
    controls_.lblOldFW.SetCaption(drive->revision);
    if (options_.ExtendedRevisions && backend_.Kind() != BackendKind::MtkDriver) {
        controls_.lblTo.SetVisible(false);
        controls_.lblNewFW.SetVisible(false);
    }
    if (relayout_) {
        relayout_();
    } else {
        LayOutRevisionLabels(controls_.lblUpdateMsg, controls_.lblOldFW, controls_.lblTo, controls_.lblNewFW);
    }
}

bool DriveList::BackendHasNoDrive() { return backend_.DriveCount() == 0; }

int DriveList::MatchedDriveCount() { return backend_.EligibleCount(); }

}  // namespace drives
