// Progress while the flash workers run, and the completion after the last one has ended: the
// outcome of every drive, re-identification, the rebuilt list, the result by edition, restart or
// power-off, and the exit code.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/zerfin_main.h"
#include "atapi/hi_timer.h"
#include "atapi/parser.h"
#include "atapi/wait_timings.h"
#include "common/editions.h"
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_orvo.h"
#include "dialogs/frm_restart.h"
#include "app/drive_list_view.h"
#include "drives/drive_list.h"
#include "drives/update_backend.h"

namespace app {

using common::CompletionKind;
using common::Edition;
using common::EditionOf;
using common::Gate;
using common::Language;
using common::Str;
using common::TextId;
namespace exit_code = common::exit_code;
using common::kKeepExitCode;

namespace {

// The English progress text of firmware whose second character is 'D' warns of the long wait.
bool LongWait(const std::string& newRevision) {
    // At least two characters are needed before index 1 is read: "1D05" gives true, while "D" or
    // an empty revision gives false.
    return newRevision.size() >= 2 && (newRevision[1] == 'D' || newRevision[1] == 'd');
}

}  // namespace

// Each tick advances the bar by one step until it reaches its maximum, after which the bar is left
// full and only the full text is set; the long-wait texts are used only for English.
void TZerfinMain::tmrTimer() {
    const Language language = UiLanguage();
    const bool longWait = language == Language::English && LongWait(lblNewFW.Caption());
    if (pbar.Position() >= pbar.Max()) {
        lblMsg.SetCaption(Str(longWait ? TextId::ProgressFullLong : TextId::ProgressFull, language));
        return;
    }
    pbar.StepIt();
    // The percentage is computed in integers from Max: with position 37 and Max 100 it shows "37
    // %".
    lblPercent.SetCaption(std::to_string(pbar.Position() * 100 / pbar.Max()) + " %");
    // The trailing dots cycle with the position: 37 gives 7 dots, 40 gives none, so the line never
    // grows past nine dots.
    lblMsg.SetCaption(Str(longWait ? TextId::ProgressPrefixLong : TextId::ProgressPrefix, language) +
                      std::string(static_cast<std::size_t>(pbar.Position() % 10), '.'));
}

// Every worker end lowers the count; the update guard ends as soon as it reaches zero, but the
// completion runs only when no worker runs, none is still being started and the window is not
// being destroyed.
void TZerfinMain::OnUpdateThreadDone(const atapi::Parser&) {
    LogLine("TD=1");
    --runningWorkers;
    if (runningWorkers == 0 && environment_.updateGuard != nullptr) environment_.updateGuard->End();
    if (runningWorkers != 0 || startingWorkers_ || destroying_) return;
    CompleteUpdate();
}

// The order matters: the timer stops first so it cannot overwrite the texts, success is assumed
// and cleared by any failed drive, re-identification runs before the controls are enabled, and
// only then is the outcome shown.
void TZerfinMain::CompleteUpdate() {
    tmr.SetEnabled(false);
    allSucceeded = true;
    // The two leading newlines separate the drive lines from the failure text; UpdateFailed
    // subtracts them again when it counts the drive lines.
    std::string failedDrives = "\n\n";
    CollectOutcomes(failedDrives);

    pbar.SetPosition(pbar.Max());
    lblPercent.SetCaption("100 %");
    lblMsg.SetCaption(Str(TextId::Inquiry, UiLanguage()));

    ReidentifyDrives();
    if (backend_) context_.Report().RevisionsAfter(*backend_);
    cmdUpdate.SetEnabled(true);
    cmdClose.SetEnabled(true);
    cboDrives.SetEnabled(true);

    if (allSucceeded) {
        UpdateSucceeded();
    } else {
        UpdateFailed(failedDrives);
    }
    if (endAfterUpdate_) Terminate();
}

// Every drive that did not report success adds its line to `failedDrives`; the drive objects of
// the update are released.
void TZerfinMain::CollectOutcomes(std::string& failedDrives) {
    // Walks the first drivesToUpdate slots; after each drive's outcome is reported its device is
    // reset, so no slot keeps its drive object past the completion.
    for (int i = 0; i < drivesToUpdate; ++i) {
        UpdateSlot& slot = slots_[static_cast<std::size_t>(i)];
        if (!backend_->CollectOutcome(slot.device.get(), failedDrives)) {
            allSucceeded = false;
            // The logged text is the whole list gathered so far, not only this drive's line.
            LogLine("TD:E=1," + failedDrives);
        }
        context_.Report().DriveEnded(*backend_, slot.device.get());
        slot.device.reset();
    }
}

// All drives again in automatic runs, which then keep the list's first choice; otherwise the
// selected line's drive, and that line is selected again.
void TZerfinMain::ReidentifyDrives() {
    // Without a drive list nothing is re-identified and the list is not rebuilt.
    if (!driveList_) return;
    const drives::Selection selection = SelectedDrive();
    // The selected entry is passed only when the selection holds a drive; otherwise no entry is
    // given.
    backend_->Reidentify(options_.AutoStart,
                         selection.HasDrive() ? std::optional<std::uint32_t>(selection.Entry()) : std::nullopt);
    driveListView_->BuildDriveList();
    // The list's line is selected again only in interactive runs; automatic runs keep the rebuilt
    // list's own choice.
    if (!options_.AutoStart) cboDrives.SetItemIndex(selection.Line());
}

void TZerfinMain::UpdateSucceeded() {
    const Language language = UiLanguage();
    // Success is set first; a standard edition with restartRequiredCode may later replace it with
    // kRestartRequired.
    ErrorLevel = exit_code::kSuccess;
    ui::Font font = lblMsg.GetFont();
    font.color = ui::kNavy;
    lblMsg.SetFont(font);
    lblMsg.SetCaption(Str(TextId::Done, language));
    updateDone = true;
    updateRunning = false;

    // The power-cycle path shuts the machine down and returns, skipping the edition's completion,
    // the device restart and the exit-after-update step.
    if (powerCycleRequired) {
        messages_.Show(Gate::Always,
                       {.text = Str(TextId::PowerOffNotice, language),
                        .caption = Str(TextId::CaptionInformation, language), .buttons = ui::MessageButtons::Ok,
                        .icon = ui::MessageIcon::Information, .topmost = true, .owner = this},
                       std::string());
        closer_.Disarm();
        ResetStatus();
        osInfo_.Shutdown();
        Terminate();
        return;
    }

    WaitResponsive(1.0);
    LogLine("TD:DONE");
    const bool autoClose = options_.AutoCloseMessages;
    const Edition& edition = EditionOf(options_.Edition);
    switch (edition.completion) {
        case CompletionKind::Standard:
            if (options_.ShowSuccessMessage) {
                // The automatic closing is armed with the caption of the box it should close
                // before the box shows, and disarmed once it has returned.
                if (autoClose) messages_.ArmAutoClose(Str(TextId::CaptionInformation, language));
                ShowSuccessMessage();
                if (autoClose) closer_.Disarm();
                ResetStatus();
            }
            if (options_.RebootAfterUpdate) {
                // Such editions force the reboot dialog and report kRestartRequired instead of
                // success.
                if (edition.restartRequiredCode) {
                    options_.ShowRebootDialog = true;
                    ErrorLevel = exit_code::kRestartRequired;
                }
                if (options_.ShowRebootDialog) {
                    ShowRebootDialog(autoClose);
                    // With automatic closing the dialog has no buttons and is closed for the user,
                    // so these editions reboot once it has gone.
                    if (autoClose && edition.rebootsAfterClosedDialog) osInfo_.Reboot();
                } else {
                    osInfo_.Reboot();
                }
                Terminate();
                return;
            }
            break;
        // This edition shows no success box; with a reboot it shows its own modal form and ends
        // the run.
        case CompletionKind::RebootOrvo:
            if (options_.ShowSuccessMessage) ResetStatus();
            if (options_.RebootAfterUpdate) {
                dialogs::TRebootOrvo form(GetBackend(), this, environment_.Access());
                form.SetTexts(options_.Language);
                form.ShowModal();
                Terminate();
                return;
            }
            break;
        case CompletionKind::RestartForm:
            if (options_.ShowSuccessMessage) {
                // The success box appears only for editions that have one; the status area is
                // reset either way.
                if (edition.successBox) ShowSuccessMessage();
                ResetStatus();
            }
            if (options_.RebootAfterUpdate) {
                ShowRestartDialog();
                Terminate();
                return;
            }
            break;
        case CompletionKind::WebMessage:
            if (options_.ShowSuccessMessage) ShowWebMessage(Str(TextId::UpdateSucceededWeb, language));
            break;
        case CompletionKind::None: break;
    }
    // Only the paths that do not return above reach the device restart and the exit-after-update
    // step.
    RestartDeviceIfAsked();
    if (options_.ExitAfterUpdate) Terminate();
}

void TZerfinMain::ShowSuccessMessage() {
    const Language language = UiLanguage();
    messages_.Show(Gate::Always,
                   {.text = Str(TextId::UpdateSucceeded, language), .caption = Str(TextId::CaptionInformation, language),
                    .buttons = ui::MessageButtons::Ok, .icon = ui::MessageIcon::Information, .topmost = true,
                    .owner = this},
                   std::string());
}

// TReboot. In runs that close their messages by themselves both buttons are hidden and the
// automatic closing, armed with the form's own caption, ends it.
void TZerfinMain::ShowRebootDialog(bool autoClose) {
    dialogs::TReboot form(GetBackend(), this, environment_.Access());
    form.SetTexts(options_.Language);
    if (autoClose) {
        messages_.ArmAutoClose(form.Caption());
        form.cmdRebootLater.SetVisible(false);
        form.cmdRebootNow.SetVisible(false);
    }
    form.ShowModal();
}

// The restart question, or the restart itself.
void TZerfinMain::ShowRestartDialog() {
    if (!options_.ShowRebootDialog) {
        osInfo_.Reboot();
        return;
    }
    dialogs::TfrmRestart form(GetBackend(), this, environment_.Access());
    form.ShowModal();
}

void TZerfinMain::RestartDeviceIfAsked() {
    // Needs the option, a drive back-end and a device manager; ReleaseForRestart fills driveIndex,
    // and the restart runs only when it returns true.
    if (!options_.RestartDeviceAfterUpdate || !backend_ || environment_.deviceManager == nullptr) return;
    int driveIndex = 0;
    if (backend_->ReleaseForRestart(driveIndex)) environment_.deviceManager->RestartDrive(driveIndex);
}

// A failed update never ends with the exit code of a success: editions without an exit code of
// their own for it report 259, as installer runs do.
void TZerfinMain::UpdateFailed(const std::string& failedDrives) {
    const Language language = UiLanguage();
    LogLine("TD:E=2");
    messages_.ArmAutoClose(Str(TextId::CaptionError, language));
    WaitResponsive(1.0);
    const Edition& edition = EditionOf(options_.Edition);
    // An edition with its own failure code sets it and shows at most a web message, with no error
    // box.
    if (edition.failureCode != kKeepExitCode) {
        ErrorLevel = edition.failureCode;
        if (edition.webMessages) ShowWebMessage(Str(TextId::UpdateFailedWeb, language));
    } else {
        std::string text = Str(TextId::UpdateFailed, language);
        int columnLines = 0;  // the drive lines, laid out in columns
        if (language != Language::Japanese) {
            text += failedDrives;
            // The lines are counted from the newlines minus the two leading ones: "\n\nA\nB\n"
            // holds four newlines and gives 2; Japanese texts carry no drive lines and keep 0.
            columnLines = static_cast<int>(std::count(failedDrives.begin(), failedDrives.end(), '\n')) - 2;
        }
        messages_.Show(Gate::Silence,
                       {.text = text, .caption = Str(TextId::CaptionError, language), .buttons = ui::MessageButtons::Ok,
                        .icon = ui::MessageIcon::Error, .topmost = true, .owner = this, .columnLines = columnLines},
                       std::string());
        // kNotDone replaces the exit code in installer runs, or wherever it still reads success.
        if (options_.InstallerMode || ErrorLevel == exit_code::kSuccess) ErrorLevel = exit_code::kNotDone;
    }
    // Every failure ends the run, whichever branch was taken.
    Terminate();
}

void TZerfinMain::ResetStatus() {
    lblMsg.SetCaption("");
    // Calling the drive list's change handler shows the selected drive's verdict again.
    cboDrivesChange();
    lblPercent.SetCaption("0 %");
    pbar.SetPosition(0);
}

// Waits the given number of seconds on a high-resolution timer over the environment's clock.
void TZerfinMain::WaitResponsive(double seconds) {
    atapi::HiTimer timer(environment_.clock);
    timer.WaitSeconds(seconds);
}

}  // namespace app
