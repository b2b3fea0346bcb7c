#pragma once
// The drive list of the main window as a model: one line per drive of the active back-end (after
// the matching rules have judged them), the text of every detected drive for the no-match
// report, the entry that finds each line's drive again (`driveMap`), the line chosen at first,
// and what the status area says for a selection. The window shows the lines and the status; the
// list touches no control.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/flash_options.h"
#include "common/run_log.h"
#include "common/texts.h"
#include "drives/matching_rules.h"
#include "drives/update_backend.h"

namespace drives {

inline constexpr std::size_t kMaxListLines = 16;

// One line of the list.
struct ListLine {
    std::string text;
    std::uint32_t entry = 0;  // what finds the line's drive again in the back-end
    bool updatable = false;   // the drive is present and may receive the firmware
};

// The user's chosen line, checked once against the list it was made from: either no drive, or a
// line of the list with its entry.
class Selection {
public:
    Selection() = default;

    bool HasDrive() const { return line_ >= 0; }
    // The line in the list; -1 without a drive.
    int Line() const { return line_; }
    std::uint32_t Entry() const { return entry_; }

private:
    friend class DriveList;
    Selection(int line, std::uint32_t entry) : line_(line), entry_(entry) {}

    int line_ = -1;
    std::uint32_t entry_ = 0;
};

enum class StatusColour : std::uint8_t { Black, Maroon };

// What the status area shows for a selection.
struct SelectionStatus {
    // The drive may be updated: the Update button is on and the revisions are shown.
    bool offered = false;
    std::string text;  // the status line
    StatusColour colour = StatusColour::Maroon;
    // Offered only: the drive's revision and the first four characters of the new one; the new one
    // is hidden when revisions are read in their long form.
    std::string oldRevision;
    std::string newRevision;
    bool showsNewRevision = false;
};

class DriveList {
public:
    DriveList(UpdateBackend& backend, MatchingRules& rules, const common::FlashOptions& options, common::RunLog& log);

    // Runs the matching rules and lists the drives.
    void BuildDriveList();

    const std::vector<ListLine>& Lines() const { return lines_; }
    // The line chosen at first: the last present, updatable one, line 0 when there is none.
    int InitialLine() const;

    // The selection of a line index as the combo box gives it; no drive when the index is
    // outside the list.
    Selection SelectionAt(int line) const;

    // The selection changed: selects its drive, re-checks it and logs the verdict. Nothing when
    // the selection has no drive or the back-end finds none.
    std::optional<SelectionStatus> SelectionChanged(const Selection& selection);

    // The back-end has no drive at all (the start-up may then hand over to the next boot).
    bool BackendHasNoDrive();
    // Drives both present and updatable, over all drives of the back-end.
    int MatchedDriveCount();

    // Per line, the value that finds its drive again.
    const std::vector<std::uint32_t>& driveMap() const { return driveMap_; }
    // Every listed line followed by "\n", in list order.
    const std::string& detectedDrivesText() const { return detectedDrivesText_; }
    // The revision the drive of a line reports (as the revision label shows it); false when the
    // line or its drive does not exist.
    bool RevisionOfLine(int line, std::string& revision);

private:
    std::string FormatLine(int ordinal, const atapi::DriveInfo& drive);
    SelectionStatus Refused(common::TextId text) const;

    UpdateBackend& backend_;
    MatchingRules& rules_;
    const common::FlashOptions& options_;
    common::RunLog& log_;
    std::vector<ListLine> lines_;
    std::vector<std::uint32_t> driveMap_;
    std::string detectedDrivesText_;
};

}  // namespace drives
