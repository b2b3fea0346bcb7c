#pragma once
// The main window's controls for the drive list: the combo box filled from the list's lines with
// its first choice, and the status area (status text and its colour, the revision labels, the
// Update button) for a selection. The list decides; this view only shows.

#include <functional>

#include "drives/drive_list.h"
#include "ui/control.h"

namespace app {

// The main-window controls the view works on.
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

class DriveListView {
public:
    // Re-lays the revision labels after they changed. The main window passes its show-time
    // layout with the automatic start switched off around it; without one the view lays them
    // out with LayOutRevisionLabels.
    using Relayout = std::function<void()>;

    DriveListView(drives::DriveList& list, DriveListControls controls, Relayout relayout = {});

    // Builds the list and shows its lines, the first choice selected.
    void BuildDriveList();
    // Shows the lines of the list as it was last built (on a thread of its own, at start-up and
    // after an update: building it reads the drives), the first choice selected.
    void ShowLines();

    // The combo box's line as a selection, checked against the list.
    drives::Selection Selected() const;

    // The selection changed: the list re-checks the selected drive, the status area shows its verdict.
    void cboDrivesChange();

private:
    void Show(const drives::SelectionStatus& status);

    drives::DriveList& list_;
    DriveListControls controls_;
    Relayout relayout_;
};

}  // namespace app
