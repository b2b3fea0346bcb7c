// The update command of the main window (cmdUpdateClick): which drives receive the firmware,
// the confirmations, one drive object and image copy per drive, the drive preparation, and one
// flash worker per drive. It returns once the workers run; their end is the completion's.
#include <cstdio>
#include <cstring>

#include "app/drive_preparation.h"
#include "app/update_choice.h"
#include "app/zerfin_main.h"
#include "atapi/parser.h"
#include "common/editions.h"
#include "common/message_rules.h"
#include "dialogs/frm_show_msg.h"
#include "dialogs/frm_warning.h"
#include "dialogs/notice_form.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"
#include "drives/rule_text.h"
#include "drives/update_backend.h"

namespace app {

using common::Edition;
using common::EditionOf;
using common::Gate;
using common::ImageSlot;
using common::ImageSlotAt;
using common::Language;
using common::RevisionSum;
using common::ShownUnder;
using common::Str;
using common::TextId;
using common::kKeepExitCode;

namespace {

constexpr std::size_t kExternalProfileMinimum = 1024;  // a profile must be longer than this to be used

}  // namespace

void TZerfinMain::cmdUpdateClick() {
    // A new command: no drive chosen yet, the boot code as configured.
    drivesToUpdate = 0;
    options_.WriteBootCode = options_.WriteBootCodeDefault;

    // The drives to update. Without a drive list (the drive access failed) there is no drive to choose.
    choiceSetExitCode_ = false;
    if (driveList_) {
        const bool writesSelected = backend_->Traits().writesSelectedDrive;
        const bool goOn = options_.AutoStart ? (writesSelected ? ChooseFirstDrive() : ChooseAllDrives())
                                             : ChooseSelectedDrive();
        if (!goOn) return;
    }

    // Nothing to update ends the command here.
    runningWorkers = 0;
    workersStarted_ = 0;
    if (drivesToUpdate < 1) {
        NoDriveChosen();
        return;
    }

    // The three-point warning of the editions with a Start button.
    if (EditionOf(options_.Edition).startButton && !options_.AutoStart) {
        dialogs::TfrmWarning warning(GetBackend(), this);
        bool proceed = false;
        warning.answer.Bind(&proceed);
        warning.ShowModal();
        if (!proceed) return;
    }

    // One worker per drive. A worker that ends while the next drive is prepared only counts itself
    // down; the completion waits until every worker of the command has been started.
    LogLine("PP=1");
    startingWorkers_ = true;
    for (int slot = 0; slot < drivesToUpdate; ++slot) {
        if (!StartDrive(slot)) break;
    }
    startingWorkers_ = false;

    // The progress bar and the locked window until the completion.
    if (workersStarted_ == 0) return;
    LockWindowForUpdate();
    if (runningWorkers == 0 && !Terminating()) CompleteUpdate();
}

// The drives of the update-all mode: every qualifying line of the list is taken. False when the run ends.
bool TZerfinMain::ChooseAllDrives() {
    cmdUpdate.SetEnabled(false);
    const std::vector<std::uint32_t> lines = driveList_->driveMap();
    for (std::uint32_t entry : lines) {
        atapi::DriveInfo* drive = backend_->DriveByEntry(entry);
        if (drive == nullptr) continue;
        backend_->SelectEntry(entry);
        if (!options_.SkipFamilyRules && !rules_->CheckFamilyRule(drive->slotIndex)) continue;
        if (!rules_->CheckStrapRule(drive->slotIndex)) continue;

        if (options_.AutoCloseMessages && drive->driveNewer && !options_.WarnIfNewer && !options_.ForceFlash) {
            const std::int32_t code = EditionOf(options_.Edition).newerDriveCode;
            if (code != kKeepExitCode) {
                ErrorLevel = code;
                choiceSetExitCode_ = true;
            }
            continue;
        }

        if (ShownUnder(Gate::Silence, options_) && AsksConfirmation(*drive, options_)) {
            bool consent = false;
            ConfirmKnownRevision(options_.ForceFlash, consent);
            if (!consent) {
                if (options_.AutoCloseMessages) continue;
                Terminate();
                return false;
            }
        }

        if (options_.RefuseSameVersion) {
            if (PresentAndUpdatable(*drive) && drive->sameRevision) {
                LogLine("UP:NA=1");
                ErrorLevel = EditionOf(options_.Edition).sameRevisionCode;
                choiceSetExitCode_ = true;
            }
            if (!PresentAndUpdatable(*drive) || drive->sameRevision) continue;
        } else {
            LogLine("UP:NA=0");
            if (!PresentAndUpdatable(*drive)) continue;
        }

        AddSlot(static_cast<int>(entry), false);
        lblOldFW.SetCaption(drive->revision);
    }
    return true;
}

// Choosing the drive in update-all mode on a back-end that writes its selected drive: the first
// drive of the list that may receive the firmware is the only one updated. False when the run ends.
bool TZerfinMain::ChooseFirstDrive() {
    cmdUpdate.SetEnabled(false);
    for (std::uint32_t entry : driveList_->driveMap()) {
        atapi::DriveInfo* drive = backend_->DriveByEntry(entry);
        if (drive == nullptr) continue;
        if (AsksConfirmation(*drive, options_)) {
            bool consent = false;
            ConfirmKnownRevision(true, consent);
            if (!consent) {
                Terminate();
                return false;
            }
        }
        if (!PresentAndUpdatable(*drive)) continue;
        drivesToUpdate = 1;
        backend_->SelectEntry(entry);
        break;
    }
    return true;
}

// The drive of the selected line only. False when the run ends.
bool TZerfinMain::ChooseSelectedDrive() {
    // An empty list has no selected line: no drive is chosen.
    const drives::Selection selection = SelectedDrive();
    if (!selection.HasDrive()) return true;
    const std::uint32_t entry = selection.Entry();
    atapi::DriveInfo* drive = backend_->DriveByEntry(entry);
    if (drive == nullptr) return true;

    if (AsksConfirmation(*drive, options_)) {
        bool consent = false;
        if (EditionOf(options_.Edition).mostUpdateForm) {
            dialogs::TMostUpdate notice(GetBackend(), this);
            notice.SetTexts(options_.Language);
            notice.ShowModal();
        } else {
            // The user chose this drive: TShowMsg asks with both of its buttons, whether or not the
            // run closes its messages by itself.
            dialogs::TShowMsg form(GetBackend(), this);
            form.SetTexts(options_.Language, options_.Edition);
            form.answer.Bind(&consent);
            form.ShowModal();
            LogLine("SMF=1");
        }
        if (!consent) {
            Terminate();
            return false;
        }
    }

    if (backend_->Traits().writesSelectedDrive) {
        drivesToUpdate = 1;
        backend_->SelectEntry(entry);
        return true;
    }
    LogLine("SP=1,EDRV=1");
    AddSlot(static_cast<int>(entry), true);
    return true;
}

// TShowMsg: the drive already has this firmware or a newer one. In runs that close their
// messages by themselves both buttons are hidden, the form closes itself and the pre-set answer
// (`autoCloseConsent`) stands.
bool TZerfinMain::ConfirmKnownRevision(bool autoCloseConsent, bool& consent) {
    dialogs::TShowMsg form(GetBackend(), this);
    form.SetTexts(options_.Language, options_.Edition);
    consent = options_.AutoCloseMessages ? autoCloseConsent : false;
    form.answer.Bind(&consent);
    if (options_.AutoCloseMessages) {
        messages_.ArmAutoClose(form.Caption());
        form.cmdYes.SetVisible(false);
        form.cmdNo.SetVisible(false);
    }
    form.ShowModal();
    return consent;
}

// A slot for the drive of `driveSlot`: its own drive object, with the run log as its command
// trace unless revisions are read in their long form.
void TZerfinMain::AddSlot(int driveSlot, bool logSteps) {
    UpdateSlot& slot = slots_[static_cast<std::size_t>(drivesToUpdate)];
    const atapi::DeviceSettings settings{.trace = options_.ExtendedRevisions ? nullptr : runLog_.File(),
                                         .extendedRevisions = options_.ExtendedRevisions};
    drives::LogSink log;
    if (logSteps) log = [this](std::string_view line) { LogLine(line); };
    slot.device = backend_->OpenDrive(static_cast<std::uint32_t>(driveSlot), settings, log);
    ++drivesToUpdate;
}

// Nothing to update. A run that is already ending (the drive access or the administrator
// check refused it) keeps the exit code of its refusal, and so does a run whose drives were all
// turned away with an exit code of their own (same or newer firmware): neither is a success.
void TZerfinMain::NoDriveChosen() {
    LogLine("UP:E=0");
    if (!Terminating() && !choiceSetExitCode_) {
        const Edition& edition = EditionOf(options_.Edition);
        ErrorLevel = edition.noDriveChosenCode;
        if (edition.webMessages) ShowWebMessage(Str(TextId::WrongModelWeb, UiLanguage()));
    }
    if (options_.ExitAfterUpdate) EndMinimised();
}

// Prepares and starts the worker for the drive of slot `index`. False when nothing more is to be
// started (the slot has no drive, or the run ended here).
bool TZerfinMain::StartDrive(int index) {
    UpdateSlot& slot = slots_[static_cast<std::size_t>(index)];
    const atapi::DriveInfo* drive = backend_->UpdateTarget(slot.device.get());
    if (drive == nullptr) return false;
    const ImageSlot image = ImageSlotAt(Block(), drive->slotIndex + 1);

    TakeImage(slot, image);
    atapi::_STRUCT_THREAD_PARAMETER& p = parameter_;
    p.image = slot.image.data();
    p.slotBlock = image.slotBlock.data();
    p.newRevision = slot.newRevision.c_str();
    p.logCommands = options_.LogEnabled;
    p.logFile = runLog_.File();
    if (backend_->Traits().preparesDrive && !PrepareDrive(slot, *drive, image)) return false;

    context_.Report().DriveStarted(*backend_, drive);
    StartWorker(slot);
    return true;
}

// The steps before the worker of a drive with a drive object of its own: the boot code choice,
// the power-cycle confirmation, the external flash profile, the worker's options and the drive
// preparation. False when the run ended here.
bool TZerfinMain::PrepareDrive(UpdateSlot& slot, const atapi::DriveInfo& drive, const ImageSlot& image) {
    // The boot code is written too when the drive's differs from the slot's.
    std::string bootVersion;
    if (backend_->Traits().hasBootVersion) bootVersion = slot.device->ReadBootVersion();
    if (!options_.WriteBootCode) {
        const std::string slotBoot(drives::rule_text::Trim(std::string_view(image.newBootRevision).substr(0, 7)));
        if (environment_.collation.Compare(bootVersion, slotBoot) != 0) options_.WriteBootCode = true;
    }

    // A drive that needs a power cycle after the update: the user confirms it first.
    powerCycleRequired = false;
    if (drives::MatchingRules::NeedsPowerCycle(std::string_view(drive.product, strnlen(drive.product, 16)),
                                               bootVersion)) {
        LogLine("UP:AW=1");
        powerCycleRequired = true;
        const Language language = UiLanguage();
        const ui::MessageResult answer = messages_.Show(
            Gate::Always,
            {.text = Str(TextId::PowerCycleConfirm, language), .caption = Str(TextId::CaptionConfirmation, language),
             .buttons = ui::MessageButtons::OkCancel, .icon = ui::MessageIcon::Question, .topmost = true, .owner = this},
            std::string());
        if (answer != ui::MessageResult::Ok) {
            Terminate();
            return false;
        }
    }

    // The external flash profile, then the worker's options.
    LoadExternalProfile();
    atapi::_STRUCT_THREAD_PARAMETER& p = parameter_;
    if (static_cast<std::size_t>(externalProfileLength) > kExternalProfileMinimum) {
        p.profile = externalProfile.data();
        p.profileLength = externalProfileLength;
    }
    p.updateBootCode = options_.WriteBootCode;
    p.postFlashHandshake = Block().Banner[19] == '*';
    p.bootTimeFallback = options_.BootTimeFallback;
    p.externalImage = options_.ExternalImage;
    p.postWriteCheck = options_.PostWriteCheck;
    p.trayCycles = options_.TrayCycles;
    p.useTaggedDownload = image.slotKind != 'B';
    p.verifyRevision = options_.VerifyRevision;
    p.extendedRevisions = options_.ExtendedRevisions;
    p.markDriveMemory = options_.MarkDriveMemory;
    p.finalVendorCommand = options_.FinalVendorCommand;
    p.powerCycle = powerCycleRequired;

    // The drive preparation.
    app::DrivePreparation preparation(context_, *this);
    if (!preparation.Prepare(*slot.device, image.newRevision, drive.revision)) return false;
    p.stayClosedHit = preparation.DriveFailed();
    return true;
}

// A flash worker for the slot's drive; its end event runs the completion's count-down.
void TZerfinMain::StartWorker(UpdateSlot& slot) {
    // The machine is kept up from the first worker's start to the last one's end.
    if (runningWorkers == 0 && environment_.updateGuard != nullptr) environment_.updateGuard->Begin(os::kUpdateGuardReason);
    backend_->StartUpdate(slot.device.get(), parameter_, progress_,
                          atapi::ParserContext{
                              .clock = environment_.clock,
                              .dispatcher = &GetBackend(),
                              .endEvent = [this](const atapi::Parser& sender) { OnUpdateThreadDone(sender); },
                          });
    ++runningWorkers;
    ++workersStarted_;
}

// "xprofile.bin" in the program's folder: read whole when it fits; every error is silent.
void TZerfinMain::LoadExternalProfile() {
    externalProfileLength = 0;
    std::string folder;
    if (!environment_.system.ProgramDirectory(folder)) return;
    const std::string path = folder + "\\xprofile.bin";
    std::uint64_t size = 0;
    if (!environment_.files.Exists(path) || !environment_.files.Size(path, size) || size > kExternalProfileSize) return;
    std::vector<std::uint8_t> bytes;
    if (!environment_.files.ReadAt(path, 0, static_cast<std::size_t>(size), bytes)) return;
    std::copy(bytes.begin(), bytes.end(), externalProfile.begin());
    externalProfileLength = static_cast<std::int32_t>(bytes.size());
}

// The slot's own copy of its image and a fresh worker record for it; from here the update runs.
void TZerfinMain::TakeImage(UpdateSlot& slot, const ImageSlot& image) {
    slot.image.assign(image.start, image.start + image.size);
    slot.newRevision = image.newRevision;
    parameter_ = atapi::_STRUCT_THREAD_PARAMETER{};
    parameter_.revisionSum = RevisionSum(image.newRevision);
    parameter_.imageLength = static_cast<std::int32_t>(image.size);
    updateRunning = true;
}

// The time-based progress bar runs and the window is locked until the completion.
void TZerfinMain::LockWindowForUpdate() {
    // A back-end that reports its progress drives the bar; otherwise the timer does.
    const bool reportsProgress = backend_->Traits().reportsProgress;
    pbar.SetRange(0, reportsProgress ? 100 : 360);
    pbar.SetStep(1);
    tmr.SetEnabled(!reportsProgress);
    cmdUpdate.SetEnabled(false);
    cmdClose.SetEnabled(false);
    cboDrives.SetEnabled(false);
    ui::Font font = lblMsg.GetFont();
    font.color = ui::kMaroon;
    lblMsg.SetFont(font);
}

}  // namespace app
