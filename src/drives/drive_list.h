#pragma once
// The drive list of the main window: one line per drive of the active back-end in `cboDrives`
// (after the matching rules have judged them), the text of every detected drive for the
// no-match report, the table that finds each line's drive again (`driveMap`), the initial
// selection, and what the status line says when the selection changes (`cboDrivesChange`).
//
// The main window owns one and hands it its controls; the list changes only their captions,
// colours, visibility and the Update button's state.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/flash_options.h"
#include "common/run_log.h"
#include "drives/drive_backend.h"
#include "drives/matching_rules.h"
#include "ui/control.h"

namespace drives {

inline constexpr std::size_t kMaxListLines = 16;

// The main-window controls the list works on.
struct DriveListControls {
    ui::ComboBox& cboDrives;
    ui::Label& lblUpdateMsg;
    ui::Label& lblOldFW;
    ui::Label& lblTo;
    ui::Label& lblNewFW;
    ui::Button& cmdUpdate;
};

// The window's show-time layout of the revision labels: `lblOldFW`, `lblTo` and `lblNewFW` in a
// row 10 pixels apart to the right of `lblUpdateMsg`, each centred vertically on it (halves
// rounded toward zero).
void LayOutRevisionLabels(const ui::Label& lblUpdateMsg, ui::Label& lblOldFW, ui::Label& lblTo, ui::Label& lblNewFW);

class DriveList {
public:
    // Re-lays the revision labels after they changed. The main window passes its show-time
    // layout with the automatic start switched off around it; without one the list lays them
    // out with LayOutRevisionLabels.
    using Relayout = std::function<void()>;

    DriveList(DriveBackend& backend, MatchingRules& rules, const common::FlashOptions& options, common::RunLog& log,
              DriveListControls controls, Relayout relayout = {});

    // Runs the matching rules, lists the drives and selects the last present, updatable one
    // (line 0 when there is none).
    void BuildDriveList();

    // The selection changed: re-checks the selected drive and sets the status line, the
    // revision labels and the Update button.
    void cboDrivesChange();

    // The back-end has no drive at all (the start-up may then hand over to the next boot).
    bool BackendHasNoDrive();
    // Drives both present and updatable, over all drives of the back-end.
    int MatchedDriveCount();

    // Per line of `cboDrives`, the value that finds its drive again.
    const std::vector<std::uint32_t>& driveMap() const { return driveMap_; }
    // Every listed line followed by "\n", in list order.
    const std::string& detectedDrivesText() const { return detectedDrivesText_; }
    // The revision the drive of a line reports (as the revision label shows it); false when the
    // line or its drive does not exist.
    bool RevisionOfLine(int line, std::string& revision);

private:
    std::string FormatLine(int ordinal, const atapi::DriveInfo& drive);
    void ShowRefused(const std::string& status);

    DriveBackend& backend_;
    MatchingRules& rules_;
    const common::FlashOptions& options_;
    common::RunLog& log_;
    DriveListControls controls_;
    Relayout relayout_;
    std::vector<std::uint32_t> driveMap_;
    std::string detectedDrivesText_;
};

}  // namespace drives
