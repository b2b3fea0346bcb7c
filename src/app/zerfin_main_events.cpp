// The main window's events after construction, the power broadcast, and what it offers the
// start-up, the update run (app::UpdateWindow) and the wizard (app::WizardHost).

#include "app/drive_list_view.h"
#include "app/zerfin_main.h"
#include "dialogs/frm_web_silent.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"
#include "drives/update_backend.h"
#include "ui/backend.h"

namespace app {

using common::Language;
using common::Str;
using common::TextId;

// The single-instance rule. The event follows construction, so a second copy has already done
// everything construction does before it notices the first one. An update that construction
// started (a silent run) is not cut short: such a copy ends only after the completion has
// re-read the drives, checked the new revision and set the exit code.
void TZerfinMain::FormCreate() {
    if (environment_.system.MutexExists(applicationTitle_)) {
        Hide();
        showMainForm_ = false;
        const std::string title = applicationTitle_;
        applicationTitle_.clear();
        if (environment_.bringFirstCopyForward) environment_.bringFirstCopyForward(title);
        if (update_.RunningWorkers() > 0) {
            update_.EndWhenCompleted();
            return;
        }
        Terminate();
        return;
    }
    instanceMutex_ = environment_.system.CreateNamedMutex(applicationTitle_);
}

void TZerfinMain::FormShow() {
    LayOutRevisionLabels(lblUpdateMsg, lblOldFW, lblTo, lblNewFW);
    if (options_.AutoStart && !Terminating()) cmdUpdateClick();
}

void TZerfinMain::cmdUpdateClick() { update_.Start(); }

void TZerfinMain::cboDrivesChange() {
    if (driveListView_) driveListView_->cboDrivesChange();
}

drives::Selection TZerfinMain::SelectedDrive() const {
    return driveListView_ ? driveListView_->Selected() : drives::Selection();
}

// Closing while drives are written would cut their flash short: the window stays and says why,
// without a box to answer (the update goes on meanwhile).
void TZerfinMain::FormCloseRefused() {
    if (update_.Running()) suiMSNPopForm1.Popup(Str(TextId::CloseDuringUpdate, common::LanguageOf(options_.Language)));
}

std::uint32_t TZerfinMain::OnPowerBroadcast(std::uint32_t event) {
    if (!update_.Running() || (event != kPowerQuerySuspend && event != kPowerSuspend)) return 0;
    if (!powerPopupShown_) {
        powerPopupShown_ = true;
        suiMSNPopForm1.Popup(Str(TextId::SuspendDenied, Language::English));
    }
    return kBroadcastQueryDeny;
}

// After the message loop. Workers still running (the run was ended while they flashed) keep
// their drive objects and image copies until they have ended; their end events then only count.
void TZerfinMain::FormDestroy() {
    if (destroying_) return;
    destroying_ = true;
    update_.WaitForWorkers();
    // The drive list and the rules borrow the back-end: they go first.
    driveListView_.reset();
    driveList_.reset();
    rules_.reset();
    backend_.reset();
    update_.ReleaseSlots();
    runLog_.CloseLog(ErrorLevel);
}

void TZerfinMain::cmdCloseClick() { Terminate(); }

void TZerfinMain::Terminate() { GetBackend().Terminate(); }

bool TZerfinMain::Terminating() const { return GetBackend().Terminated(); }

void TZerfinMain::EndMinimised() {
    Terminate();
    SetBorderStyle(ui::BorderStyle::None);
    SetWindowState(ui::WindowState::Minimized);
}

void TZerfinMain::ShowWebMessage(const std::string& text) {
    dialogs::TfrmVantorWebSilent form(GetBackend(), this);
    form.SetMessage(text);
    form.ShowModal();
}

void TZerfinMain::tmrTimer() { status_.Tick(common::LanguageOf(options_.Language), lblNewFW.Caption()); }

MirroredControls TZerfinMain::Mirrored() { return {cboDrives, lblOldFW, lblNewFW, cmdUpdate, pbar}; }

void TZerfinMain::DisableUpdateButton() { cmdUpdate.SetEnabled(false); }

void TZerfinMain::ShowChosenRevision(const std::string& revision) { lblOldFW.SetCaption(revision); }

// The bar runs for the update and the window is locked until the completion.
void TZerfinMain::LockForUpdate(bool reportsProgress) {
    status_.StartProgress(reportsProgress);
    cmdUpdate.SetEnabled(false);
    cmdClose.SetEnabled(false);
    cboDrives.SetEnabled(false);
    status_.SetTextColour(ui::kMaroon);
}

void TZerfinMain::ShowDriveList(std::optional<int> line) {
    driveListView_->BuildDriveList();
    if (line) cboDrives.SetItemIndex(*line);
}

void TZerfinMain::UnlockAfterUpdate() {
    cmdUpdate.SetEnabled(true);
    cmdClose.SetEnabled(true);
    cboDrives.SetEnabled(true);
}

void TZerfinMain::ResetStatus() {
    status_.ShowText("");
    cboDrivesChange();
    status_.ResetProgress();
}

}  // namespace app
