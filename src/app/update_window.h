#pragma once
// What an update needs of the main window, and no more: the form its dialogs and boxes show
// over, the status area, the drive list's controls around the update (the Update button, the
// chosen drive's revision, the lock while drives are written, the list shown again afterwards),
// and the few things only the window does (its web message, its minimised end). The window
// implements both; the drive preparation sees the first, the update run the second.

#include <optional>
#include <string>

#include "app/status_area.h"
#include "atapi/thread_parameter.h"
#include "common/config_block.h"
#include "drives/drive_list.h"
#include "ui/form.h"

namespace drives {
class UpdateBackend;
class MatchingRules;
}  // namespace drives

namespace app {

// What the drive preparation needs of the window.
class PreparationWindow {
public:
    // The form over which the preparation's dialogs and boxes show.
    virtual ui::Form& DialogOwner() = 0;
    // The status line, the progress bar and its percentage.
    virtual StatusArea& Status() = 0;

protected:
    ~PreparationWindow() = default;
};

// What an update command and its completion need of the window.
class UpdateWindow : public PreparationWindow {
public:
    // What the update reports its progress through.
    virtual atapi::UpdateProgress& Progress() = 0;
    // The configuration block of the package, whose image slots the update writes.
    virtual common::ConfigBlock& Block() = 0;

    // The drive access of the run; null when it could not be made.
    virtual drives::UpdateBackend* Backend() = 0;
    virtual drives::DriveList* DriveList() = 0;
    virtual drives::MatchingRules* Rules() = 0;
    // The user's chosen line of the drive list, checked once; no drive without a list.
    virtual drives::Selection SelectedDrive() const = 0;

    // The Update button while the drives of an automatic run are chosen.
    virtual void DisableUpdateButton() = 0;
    // The current revision of a drive chosen for the update.
    virtual void ShowChosenRevision(const std::string& revision) = 0;
    // The status area runs the update's progress and the controls are locked until the completion.
    virtual void LockForUpdate(bool reportsProgress) = 0;
    // The drive list built again after re-identification, `line` selected when given.
    virtual void ShowDriveList(std::optional<int> line) = 0;
    virtual void UnlockAfterUpdate() = 0;
    // The status area emptied and the selected drive's verdict shown again.
    virtual void ResetStatus() = 0;

    // The borderless message form of the first OEM edition.
    virtual void ShowWebMessage(const std::string& text) = 0;
    // The no-match end: terminate, no border, minimised.
    virtual void EndMinimised() = 0;

protected:
    ~UpdateWindow() = default;
};

}  // namespace app
