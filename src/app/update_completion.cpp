/*
 * Finishes an update in two phases. Run stops the timer, gathers every slot's outcome and releases
 * its drive object. It then either reports at once (no drive list) or runs re-identification and
 * the list rebuild as drive work; that work's second callback, on the user-interface thread, shows
 * the list and calls Report. Report unlocks the window, picks UpdateSucceeded or UpdateFailed, and
 * then calls the continuation given to Run. UpdateSucceeded and UpdateFailed choose messages,
 * dialogs, reboot and exit code from the edition's completion kind. busy_ is true only while the
 * drive work is out, and abandoned_ makes its callback drop the report.
 */
#include "app/update_completion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "atapi/hi_timer.h"
#include "atapi/parser.h"
#include "atapi/wait_timings.h"
#include "common/editions.h"
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_orvo.h"
#include "dialogs/frm_restart.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"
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

UpdateCompletion::UpdateCompletion(RunContext& context, UpdateWindow& window, UpdateState& state)
    : context_(context),
      window_(window),
      state_(state),
      options_(context.Options()),
      driveWork_(context.Env().clock, window.DialogOwner().GetBackend()) {}

void UpdateCompletion::Run(std::function<void()> completed) {
    window_.Status().StopTimer();
    // Starts as true; CollectOutcomes clears it when any drive fails.
    state_.allSucceeded = true;
    // The two leading newlines set the drive lines apart from the failure text. UpdateFailed
    // subtracts them when it counts column lines, so with no drive line added columnLines is 0.
    failedDrives_ = "\n\n";
    CollectOutcomes(failedDrives_);

    window_.Status().ShowFull(Str(TextId::Inquiry, context_.UiLanguage()));

    // Stored before the early return, so Report calls the continuation on both paths. abandoned_
    // is reset so an earlier abandon cannot silence this run.
    completed_ = std::move(completed);
    abandoned_ = false;
    // With no list there is nothing to identify again. Revisions are reported only when a back-end
    // exists.
    if (window_.DriveList() == nullptr) {
        if (window_.Backend() != nullptr) context_.Report().RevisionsAfter(*window_.Backend());
        Report();
        return;
    }
    // Identifying the drives again and judging them for the list (the repair check reads a drive's
    // flash) is drive work: it runs on a thread of its own while the window paints and answers.
    const drives::Selection selection = window_.SelectedDrive();
    // Set before Start, so a caller that waits on the completion sees the work pending from the
    // first moment.
    busy_ = true;
    driveWork_.Start(
        [this, selection] {
            // In update-all mode no entry is kept. Otherwise the selected entry is kept when the
            // list had one.
            window_.Backend()->Reidentify(options_.AutoStart, selection.HasDrive()
                                                                  ? std::optional<std::uint32_t>(selection.Entry())
                                                                  : std::nullopt);
            window_.DriveList()->BuildDriveList();
        },
        [this, selection] {
            // busy_ is cleared before the abandon check, so a waiting caller stops waiting either
            // way. An abandoned run shows no list, gives no report and never calls completed_.
            busy_ = false;
            if (abandoned_) return;
            // Update-all mode reselects no line; otherwise the line that was selected before is
            // selected again.
            window_.ShowDriveList(options_.AutoStart ? std::nullopt : std::optional<int>(selection.Line()));
            context_.Report().RevisionsAfter(*window_.Backend());
            Report();
        });
}

// The result once the list is shown again; then the caller's continuation.
void UpdateCompletion::Report() {
    // The window is unlocked before any result message or dialog appears.
    window_.UnlockAfterUpdate();
    if (state_.allSucceeded) {
        UpdateSucceeded();
    } else {
        UpdateFailed(failedDrives_);
    }
    if (completed_) completed_();
}

// Every drive that did not report success adds its line to `failedDrives`; the drive objects of
// the update are released. A drive whose update was proved (the post-write check read the image
// back, or the drive named the new revision of the package's own image) is known to the rules, so
// that its flash is not compared with the image again.
void UpdateCompletion::CollectOutcomes(std::string& failedDrives) {
    // Example: with PostWriteCheck off, VerifyRevision on and ExternalImage off, proved is true.
    // An external image can be proved only by the post-write check.
    const bool proved = options_.PostWriteCheck || (options_.VerifyRevision && !options_.ExternalImage);
    drives::VerifiedDrives verified;
    // Only the first drivesToUpdate slots are visited. Each one's drive object is reset after its
    // DriveEnded report, while its image stays.
    for (int i = 0; i < state_.drivesToUpdate; ++i) {
        UpdateSlot& slot = state_.slots[static_cast<std::size_t>(i)];
        if (!window_.Backend()->CollectOutcome(slot.device.get(), failedDrives)) {
            state_.allSucceeded = false;
            // The log line carries every failed line collected so far, not only this drive's line.
            context_.LogLine("TD:E=1," + failedDrives);
        } else if (proved && slot.device != nullptr && slot.device->CurrentDrive() != nullptr) {
            verified.Add(*slot.device->CurrentDrive());
        }
        context_.Report().DriveEnded(*window_.Backend(), slot.device.get());
        slot.device.reset();
    }
    // The rules' verified set is replaced even when it is empty.
    if (window_.Rules() != nullptr) window_.Rules()->SetVerifiedDrives(std::move(verified));
}

void UpdateCompletion::UpdateSucceeded() {
    const Language language = context_.UiLanguage();
    // Success is set first. The reboot branch below may replace it with the restart-required code.
    context_.ExitCode() = exit_code::kSuccess;
    window_.Status().SetTextColour(ui::kNavy);
    window_.Status().ShowText(Str(TextId::Done, language));
    state_.updateDone = true;
    state_.updateRunning = false;

    // A power-cycle drive ends here with the notice, shutdown and Terminate. No edition branch and
    // no device restart runs.
    if (state_.powerCycleRequired) {
        context_.Messages().Show(Gate::Always,
                       {.text = Str(TextId::PowerOffNotice, language),
                        .caption = Str(TextId::CaptionInformation, language), .buttons = ui::MessageButtons::Ok,
                        .icon = ui::MessageIcon::Information, .topmost = true, .owner = &window_.DialogOwner()},
                       std::string());
        context_.Messages().DisarmAutoClose();
        window_.ResetStatus();
        context_.OsInfo().Shutdown();
        context_.Terminate();
        return;
    }

    // Waits one second on the environment's clock before the result is shown.
    WaitResponsive(1.0);
    context_.LogLine("TD:DONE");
    const bool autoClose = options_.AutoCloseMessages;
    const Edition& edition = EditionOf(options_.Edition);
    switch (edition.completion) {
        case CompletionKind::Standard:
            if (options_.ShowSuccessMessage) {
                // Armed just before the box and disarmed just after it, so only the success box
                // closes by itself.
                if (autoClose) context_.Messages().ArmAutoClose(Str(TextId::CaptionInformation, language));
                ShowSuccessMessage();
                if (autoClose) context_.Messages().DisarmAutoClose();
                window_.ResetStatus();
            }
            if (options_.RebootAfterUpdate) {
                // Editions with a restart-required code always show the reboot dialog and report
                // that code.
                if (edition.restartRequiredCode) {
                    options_.ShowRebootDialog = true;
                    context_.ExitCode() = exit_code::kRestartRequired;
                }
                if (options_.ShowRebootDialog) {
                    ShowRebootDialog(autoClose);
                    // In auto-close runs the dialog has no buttons and closes by itself. Editions
                    // flagged for it then reboot without an answer.
                    if (autoClose && edition.rebootsAfterClosedDialog) context_.OsInfo().Reboot();
                } else {
                    // Without the dialog the machine reboots at once.
                    context_.OsInfo().Reboot();
                }
                context_.Terminate();
                return;
            }
            break;
        case CompletionKind::RebootOrvo:
            // This kind shows no success box; only the status is reset.
            if (options_.ShowSuccessMessage) window_.ResetStatus();
            if (options_.RebootAfterUpdate) {
                dialogs::TRebootOrvo form(window_.DialogOwner().GetBackend(), &window_.DialogOwner(), context_.Env().Access());
                form.SetTexts(options_.Language);
                form.ShowModal();
                context_.Terminate();
                return;
            }
            break;
        case CompletionKind::RestartForm:
            if (options_.ShowSuccessMessage) {
                if (edition.successBox) ShowSuccessMessage();
                window_.ResetStatus();
            }
            if (options_.RebootAfterUpdate) {
                ShowRestartDialog();
                context_.Terminate();
                return;
            }
            break;
        case CompletionKind::WebMessage:
            // The success text goes to the window's web message instead of a message box.
            if (options_.ShowSuccessMessage) window_.ShowWebMessage(Str(TextId::UpdateSucceededWeb, language));
            break;
        case CompletionKind::None: break;
    }
    // Reached only when no reboot branch returned above.
    RestartDeviceIfAsked();
    if (options_.ExitAfterUpdate) context_.Terminate();
}

void UpdateCompletion::ShowSuccessMessage() {
    const Language language = context_.UiLanguage();
    context_.Messages().Show(Gate::Always,
                   {.text = Str(TextId::UpdateSucceeded, language), .caption = Str(TextId::CaptionInformation, language),
                    .buttons = ui::MessageButtons::Ok, .icon = ui::MessageIcon::Information, .topmost = true,
                    .owner = &window_.DialogOwner()},
                   std::string());
}

// TReboot. In runs that close their messages by themselves both buttons are hidden and the
// automatic closing, armed with the form's own caption, ends it.
void UpdateCompletion::ShowRebootDialog(bool autoClose) {
    dialogs::TReboot form(window_.DialogOwner().GetBackend(), &window_.DialogOwner(), context_.Env().Access());
    form.SetTexts(options_.Language);
    if (autoClose) {
        // Armed before ShowModal, so the modal form is closed by the automatic closing.
        context_.Messages().ArmAutoClose(form.Caption());
        form.cmdRebootLater.SetVisible(false);
        form.cmdRebootNow.SetVisible(false);
    }
    form.ShowModal();
}

// The restart question, or the restart itself.
void UpdateCompletion::ShowRestartDialog() {
    // With the reboot dialog turned off, the machine restarts without asking.
    if (!options_.ShowRebootDialog) {
        context_.OsInfo().Reboot();
        return;
    }
    dialogs::TfrmRestart form(window_.DialogOwner().GetBackend(), &window_.DialogOwner(), context_.Env().Access());
    form.ShowModal();
}

void UpdateCompletion::RestartDeviceIfAsked() {
    drives::UpdateBackend* backend = window_.Backend();
    const common::Environment& environment = context_.Env();
    if (!options_.RestartDeviceAfterUpdate || backend == nullptr || environment.deviceManager == nullptr) return;
    // ReleaseForRestart fills driveIndex. The device manager restarts that drive only when the
    // release succeeds.
    int driveIndex = 0;
    if (backend->ReleaseForRestart(driveIndex)) environment.deviceManager->RestartDrive(driveIndex);
}

// A failed update never ends with the exit code of a success: editions without an exit code of
// their own for it report 259, as installer runs do.
void UpdateCompletion::UpdateFailed(const std::string& failedDrives) {
    const Language language = context_.UiLanguage();
    context_.LogLine("TD:E=2");
    // Armed whatever AutoCloseMessages says, unlike on success.
    context_.Messages().ArmAutoClose(Str(TextId::CaptionError, language));
    WaitResponsive(1.0);
    const Edition& edition = EditionOf(options_.Edition);
    // Editions with a failure code of their own show no failure box: only the code and, where
    // enabled, a web message.
    if (edition.failureCode != kKeepExitCode) {
        context_.ExitCode() = edition.failureCode;
        if (edition.webMessages) window_.ShowWebMessage(Str(TextId::UpdateFailedWeb, language));
    } else {
        std::string text = Str(TextId::UpdateFailed, language);
        int columnLines = 0;  // the drive lines, laid out in columns
        // Japanese texts leave out the drive lines, so columnLines stays 0.
        if (language != Language::Japanese) {
            text += failedDrives;
            // The two newlines that begin failedDrives are not counted as drive lines.
            columnLines = static_cast<int>(std::count(failedDrives.begin(), failedDrives.end(), '\n')) - 2;
        }
        context_.Messages().Show(Gate::Silence,
                       {.text = text, .caption = Str(TextId::CaptionError, language), .buttons = ui::MessageButtons::Ok,
                        .icon = ui::MessageIcon::Error, .topmost = true, .owner = &window_.DialogOwner(), .columnLines = columnLines},
                       std::string());
        // Installer runs always end with kNotDone. Other runs keep any earlier non-success code,
        // such as one set while choosing drives.
        if (options_.InstallerMode || context_.ExitCode() == exit_code::kSuccess) context_.ExitCode() = exit_code::kNotDone;
    }
    // Every failure path ends the run.
    context_.Terminate();
}

void UpdateCompletion::WaitResponsive(double seconds) {
    // A timer on the environment's clock, so a virtual clock shortens or replays the wait too.
    atapi::HiTimer timer(context_.Env().clock);
    timer.WaitSeconds(seconds);
}

}  // namespace app
