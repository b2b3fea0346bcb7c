#include "app/drive_preparation.h"

#include "atapi/hi_timer.h"
#include "atapi/sense_codes.h"
#include "atapi/wait_timings.h"
#include "common/editions.h"
#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_update_cfm.h"

namespace app {

using dialogs::TEjectDisc;
using dialogs::TUpdateCfm;

namespace {

constexpr std::uint8_t kFormatInProgress = 2;
constexpr int kFurtherFormatStops = 10;

}  // namespace

bool DrivePreparation::Prepare(atapi::AtapiDevice& device, const std::string& newRevision,
                               const std::string& oldRevision) {
    device_ = &device;
    stayClosedHit_ = false;
    gaveUp_ = false;
    const common::FlashOptions& options = context_.Options();

    slotLoader_ = device.Readiness().IsSlotLoading();
    if (options.InstallerMode && InstallerModeRefuses()) return false;

    switch (common::EditionOf(options.Edition).preparation) {
        case common::PreparationKind::DiscAndTrayCheck:
            if (options.CheckDiscAndTray && !CheckDiscAndTray()) return true;
            break;
        case common::PreparationKind::ConfirmAndEject:
            if (!ConfirmAndEject(newRevision, oldRevision)) return false;
            break;
        case common::PreparationKind::None: break;
    }

    StopBackgroundFormat();
    device.Readiness().StopUnit();
    if (options.TrayOutBeforeWrite) TrayOutBeforeWrite();
    return true;
}

// Installer runs never touch a drive with an open tray or a disc: the installer is told by the
// exit code.
bool DrivePreparation::InstallerModeRefuses() {
    if (device_->Readiness().IsTrayOpen() && !slotLoader_) {
        EndRun(common::exit_code::kInstallerTrayOpen, "UP:A=459");
        return true;
    }
    if (!device_->Readiness().NoMediumPresent()) {
        EndRun(common::exit_code::kInstallerDiscPresent, "UP:A=359");
        return true;
    }
    return false;
}

// The disc and tray check. Editions with a single pass run it once, the others until the drive
// is empty with its tray closed.
bool DrivePreparation::CheckDiscAndTray() {
    const common::FlashOptions& options = context_.Options();
    const common::Edition& edition = common::EditionOf(options.Edition);
    const bool singlePass = edition.singleDiscPass;
    if (edition.logsDiscCheck) context_.LogLine("UP:CD=1");
    Status(common::TextId::CheckDiscAndTray);
    if (singlePass && options.StayClosed) device_->SetUpdateResult(atapi::kUpdateSuccess);
    // A user at the screen is asked until the drive is empty and closed; a run nobody answers
    // would repeat the pass for ever with a locked disc or a drive that never gets ready.
    const bool bounded = !CanAskUser();
    atapi::HiTimer elapsed(context_.Env().clock);
    elapsed.Start(true);
    for (int pass = 1;; ++pass) {
        const PassEnd end = DiscAndTrayPass();
        if (end == PassEnd::StayClosed) return false;
        if (end == PassEnd::Done || singlePass) return true;
        if (bounded && (pass >= kUnaskedPasses || elapsed.RunningSeconds() >= kUnaskedPassSeconds)) {
            GiveUp();
            return false;
        }
    }
}

// The options may keep the run from asking (silent, unattended, messages closing themselves), and
// the message back-end may have nobody to ask (no terminal, its input closed, a desktop nobody sees).
bool DrivePreparation::CanAskUser() const {
    const common::FlashOptions& options = context_.Options();
    return !options.Silent && !options.Unattended && !options.AutoCloseMessages &&
           window_.DialogOwner().GetBackend().UserCanAnswer();
}

// The drive is left unwritten and reported as failed by its worker, like a drive edition 10 keeps
// closed; the user already saw the pass's own message about the disc or the tray.
void DrivePreparation::GiveUp() {
    context_.LogLine("UP:CDX=1");
    device_->SetUpdateResult(atapi::kUpdateFailure);
    gaveUp_ = true;
}

DrivePreparation::PassEnd DrivePreparation::DiscAndTrayPass() {
    const common::FlashOptions& options = context_.Options();
    const bool noDisc = device_->Readiness().NoMediumPresent();
    if (noDisc && (!device_->Readiness().IsTrayOpen() || slotLoader_)) return PassEnd::Done;
    if (!noDisc) {
        if (common::EditionOf(options.Edition).singleDiscPass && options.StayClosed) {
            device_->SetUpdateResult(atapi::kUpdateFailure);
            stayClosedHit_ = true;
            return PassEnd::StayClosed;
        }
        Status(common::TextId::TrayOut);
        device_->Readiness().EjectTray();
        device_->Readiness().WaitReady(atapi::kReadySeconds);
        Notice(device_->Status().SenseIs(atapi::kSenseNotReady, atapi::kAscMediumNotPresent) ? common::TextId::RemoveDisc
                                                                      : common::TextId::CannotEject);
    }
    Status(common::TextId::TrayIn);
    device_->Readiness().LoadTray();
    Status(common::TextId::WaitingDriveReady);
    device_->Readiness().WaitReady(atapi::kReadySeconds);
    if (device_->Readiness().IsTrayOpen() && !slotLoader_) Notice(common::TextId::PushTrayIn);
    return PassEnd::Again;
}

// Editions 1, 9 and 11: the confirmation with both revisions, then the disc. False when the
// user cancelled the update.
bool DrivePreparation::ConfirmAndEject(const std::string& newRevision, const std::string& oldRevision) {
    const common::FlashOptions& options = context_.Options();
    if (!options.AutoStart) {
        TUpdateCfm confirm(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
        confirm.SetTexts(options.Language);
        confirm.lblNewFW.SetCaption(newRevision);
        confirm.lblOldFW.SetCaption(oldRevision);
        bool update = false;
        confirm.answer.Bind(&update);
        confirm.ShowModal();
        if (!update) {
            context_.Terminate();
            return false;
        }
    }
    if (!options.CheckDiscAndTray) return true;

    device_->Readiness().WaitReady(atapi::kReadySeconds);
    if (device_->Readiness().NoMediumPresent()) return true;
    if (!options.AutoStart) {
        TEjectDisc eject(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
        eject.SetTexts(options.Language);
        bool ejectIt = false;
        eject.answer.Bind(&ejectIt);
        eject.ShowModal();
        if (!ejectIt) return true;  // the disc stays in and the update goes on
        device_->Readiness().WaitReady(atapi::kReadySeconds);
    }
    device_->Readiness().EjectTray();
    return true;
}

// A disc still being formatted in the background is stopped: the stop command, then at most ten
// more while the drive still reports the format running.
void DrivePreparation::StopBackgroundFormat() {
    if (device_->Readiness().NoMediumPresent()) return;
    if (device_->Readiness().BackgroundFormatStatus() != kFormatInProgress) return;
    device_->Commands().CloseTrackSession(false, 0, 0);
    for (int further = 0; further < kFurtherFormatStops && device_->Readiness().BackgroundFormatStatus() == kFormatInProgress;
         ++further) {
        device_->Commands().CloseTrackSession(false, 0, 0);
    }
}

void DrivePreparation::TrayOutBeforeWrite() {
    if (device_->Readiness().IsTrayOpen()) return;
    if (!device_->Readiness().EjectTray()) return;
    atapi::HiTimer pause(context_.Env().clock);
    pause.WaitSeconds(atapi::kTrayOutPauseSeconds);
}

void DrivePreparation::Status(common::TextId text) {
    window_.Status().ShowText(common::Str(text, context_.UiLanguage()));
}

void DrivePreparation::Notice(common::TextId text) {
    const common::Language language = context_.UiLanguage();
    context_.Messages().Show(common::Gate::Always,
                            {.text = common::Str(text, language),
                             .caption = common::Str(common::TextId::CaptionWarning, language),
                             .buttons = ui::MessageButtons::Ok,
                             .icon = ui::MessageIcon::Information,
                             .topmost = true,
                             .owner = &window_.DialogOwner()});
}

void DrivePreparation::EndRun(std::int32_t exitCode, const char* logCode) {
    context_.LogLine(logCode);
    context_.ExitCode() = exitCode;
    context_.Terminate();
}

}  // namespace app
