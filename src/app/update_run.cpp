#include "app/update_run.h"

#include <cstdio>
#include <cstring>

#include "app/drive_preparation.h"
#include "app/flash_safeguard.h"
#include "app/update_choice.h"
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

UpdateRun::UpdateRun(RunContext& context, UpdateWindow& window)
    : context_(context), window_(window), options_(context.Options()), completion_(context, window, state_) {}

void UpdateRun::Start() {
    // The window answers while the drives are read and prepared: a second click starts nothing.
    if (inStart_) return;
    inStart_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inStart_};
    // A new command: no drive chosen yet, the boot code as configured.
    state_.drivesToUpdate = 0;
    options_.WriteBootCode = options_.WriteBootCodeDefault;

    // The drives to update. Without a drive list (the drive access failed) there is no drive to choose.
    choiceSetExitCode_ = false;
    if (window_.DriveList() != nullptr) {
        const bool writesSelected = window_.Backend()->Traits().writesSelectedDrive;
        const bool goOn = options_.AutoStart ? (writesSelected ? ChooseFirstDrive() : ChooseAllDrives())
                                             : ChooseSelectedDrive();
        if (!goOn) return;
    }

    // Nothing to update ends the command here.
    state_.runningWorkers = 0;
    workersStarted_ = 0;
    if (state_.drivesToUpdate < 1) {
        NoDriveChosen();
        return;
    }

    // The three-point warning of the editions with a Start button.
    if (EditionOf(options_.Edition).startButton && !options_.AutoStart) {
        dialogs::TfrmWarning warning(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
        bool proceed = false;
        warning.answer.Bind(&proceed);
        warning.ShowModal();
        if (!proceed) return;
    }

    // The backup of every drive (and a restore's checks), when asked for, before the first write.
    std::vector<atapi::AtapiDevice*> devices;
    for (int slot = 0; slot < state_.drivesToUpdate; ++slot)
        devices.push_back(state_.slots[static_cast<std::size_t>(slot)].device.get());
    if (!FlashSafeguard(context_, *window_.Backend(), window_.DialogOwner()).Approve(devices)) {
        if (options_.ExitAfterUpdate && !context_.Terminating()) window_.EndMinimised();
        return;
    }

    // One worker per drive. A worker that ends while the next drive is prepared only counts itself
    // down; the completion waits until every worker of the command has been started.
    context_.LogLine("PP=1");
    startingWorkers_ = true;
    for (int slot = 0; slot < state_.drivesToUpdate; ++slot) {
        if (!StartDrive(slot)) break;
    }
    startingWorkers_ = false;

    // The progress bar and the locked window until the completion.
    if (workersStarted_ == 0) return;
    window_.LockForUpdate(window_.Backend()->Traits().reportsProgress);
    if (state_.runningWorkers == 0 && !context_.Terminating()) Complete();
}

// The drives of the update-all mode: every qualifying line of the list is taken. False when the run ends.
bool UpdateRun::ChooseAllDrives() {
    window_.DisableUpdateButton();
    drives::UpdateBackend& backend = *window_.Backend();
    drives::MatchingRules& rules = *window_.Rules();
    const std::vector<std::uint32_t> lines = window_.DriveList()->driveMap();
    for (std::uint32_t entry : lines) {
        atapi::DriveInfo* drive = backend.DriveByEntry(entry);
        if (drive == nullptr) continue;
        backend.SelectEntry(entry);
        if (!options_.SkipFamilyRules && !rules.CheckFamilyRule(drive->slotIndex)) continue;
        if (!rules.CheckStrapRule(drive->slotIndex)) continue;

        if (options_.AutoCloseMessages && drive->driveNewer && !options_.WarnIfNewer && !options_.ForceFlash) {
            const std::int32_t code = EditionOf(options_.Edition).newerDriveCode;
            if (code != kKeepExitCode) {
                context_.ExitCode() = code;
                choiceSetExitCode_ = true;
            }
            continue;
        }

        if (ShownUnder(Gate::Silence, options_) && AsksConfirmation(*drive, options_)) {
            bool consent = false;
            ConfirmKnownRevision(options_.ForceFlash, consent);
            if (!consent) {
                if (options_.AutoCloseMessages) continue;
                context_.Terminate();
                return false;
            }
        }

        if (options_.RefuseSameVersion) {
            if (PresentAndUpdatable(*drive) && drive->sameRevision) {
                context_.LogLine("UP:NA=1");
                context_.ExitCode() = EditionOf(options_.Edition).sameRevisionCode;
                choiceSetExitCode_ = true;
            }
            if (!PresentAndUpdatable(*drive) || drive->sameRevision) continue;
        } else {
            context_.LogLine("UP:NA=0");
            if (!PresentAndUpdatable(*drive)) continue;
        }

        AddSlot(static_cast<int>(entry), false);
        window_.ShowChosenRevision(drive->revision);
    }
    return true;
}

// Choosing the drive in update-all mode on a back-end that writes its selected drive: the first
// drive of the list that may receive the firmware is the only one updated. False when the run ends.
bool UpdateRun::ChooseFirstDrive() {
    window_.DisableUpdateButton();
    drives::UpdateBackend& backend = *window_.Backend();
    for (std::uint32_t entry : window_.DriveList()->driveMap()) {
        atapi::DriveInfo* drive = backend.DriveByEntry(entry);
        if (drive == nullptr) continue;
        if (AsksConfirmation(*drive, options_)) {
            bool consent = false;
            ConfirmKnownRevision(true, consent);
            if (!consent) {
                context_.Terminate();
                return false;
            }
        }
        if (!PresentAndUpdatable(*drive)) continue;
        state_.drivesToUpdate = 1;
        backend.SelectEntry(entry);
        break;
    }
    return true;
}

// The drive of the selected line only. False when the run ends.
bool UpdateRun::ChooseSelectedDrive() {
    // An empty list has no selected line: no drive is chosen.
    const drives::Selection selection = window_.SelectedDrive();
    if (!selection.HasDrive()) return true;
    const std::uint32_t entry = selection.Entry();
    drives::UpdateBackend& backend = *window_.Backend();
    atapi::DriveInfo* drive = backend.DriveByEntry(entry);
    if (drive == nullptr) return true;

    if (AsksConfirmation(*drive, options_)) {
        bool consent = false;
        if (EditionOf(options_.Edition).mostUpdateForm) {
            dialogs::TMostUpdate notice(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
            notice.SetTexts(options_.Language);
            notice.ShowModal();
        } else {
            // The user chose this drive: TShowMsg asks with both of its buttons, whether or not the
            // run closes its messages by itself.
            dialogs::TShowMsg form(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
            form.SetTexts(options_.Language, options_.Edition);
            form.answer.Bind(&consent);
            form.ShowModal();
            context_.LogLine("SMF=1");
        }
        if (!consent) {
            context_.Terminate();
            return false;
        }
    }

    if (backend.Traits().writesSelectedDrive) {
        state_.drivesToUpdate = 1;
        backend.SelectEntry(entry);
        return true;
    }
    context_.LogLine("SP=1,EDRV=1");
    AddSlot(static_cast<int>(entry), true);
    return true;
}

// TShowMsg: the drive already has this firmware or a newer one. In runs that close their
// messages by themselves both buttons are hidden, the form closes itself and the pre-set answer
// (`autoCloseConsent`) stands.
bool UpdateRun::ConfirmKnownRevision(bool autoCloseConsent, bool& consent) {
    dialogs::TShowMsg form(window_.DialogOwner().GetBackend(), &window_.DialogOwner());
    form.SetTexts(options_.Language, options_.Edition);
    consent = options_.AutoCloseMessages ? autoCloseConsent : false;
    form.answer.Bind(&consent);
    if (options_.AutoCloseMessages) {
        context_.Messages().ArmAutoClose(form.Caption());
        form.cmdYes.SetVisible(false);
        form.cmdNo.SetVisible(false);
    }
    form.ShowModal();
    return consent;
}

// A slot for the drive of `driveSlot`: its own drive object, with the run log as its command
// trace unless revisions are read in their long form.
void UpdateRun::AddSlot(int driveSlot, bool logSteps) {
    UpdateSlot& slot = state_.slots[static_cast<std::size_t>(state_.drivesToUpdate)];
    const atapi::DeviceSettings settings{.trace = options_.ExtendedRevisions ? nullptr : context_.Log().File(),
                                         .extendedRevisions = options_.ExtendedRevisions};
    drives::LogSink log;
    if (logSteps) log = [this](std::string_view line) { context_.LogLine(line); };
    slot.device = window_.Backend()->OpenDrive(static_cast<std::uint32_t>(driveSlot), settings, log);
    ++state_.drivesToUpdate;
}

// Nothing to update. A run that is already ending (the drive access or the administrator
// check refused it) keeps the exit code of its refusal, and so does a run whose drives were all
// turned away with an exit code of their own (same or newer firmware): neither is a success.
void UpdateRun::NoDriveChosen() {
    context_.LogLine("UP:E=0");
    if (!context_.Terminating() && !choiceSetExitCode_) {
        const Edition& edition = EditionOf(options_.Edition);
        context_.ExitCode() = edition.noDriveChosenCode;
        if (edition.webMessages) window_.ShowWebMessage(Str(TextId::WrongModelWeb, context_.UiLanguage()));
    }
    if (options_.ExitAfterUpdate) window_.EndMinimised();
}

// Prepares and starts the worker for the drive of slot `index`. False when nothing more is to be
// started (the slot has no drive, or the run ended here).
bool UpdateRun::StartDrive(int index) {
    UpdateSlot& slot = state_.slots[static_cast<std::size_t>(index)];
    const atapi::DriveInfo* drive = window_.Backend()->UpdateTarget(slot.device.get());
    if (drive == nullptr) return false;
    const ImageSlot image = ImageSlotAt(window_.Block(), drive->slotIndex + 1);

    TakeImage(slot, image, drive->slotIndex + 1);
    atapi::_STRUCT_THREAD_PARAMETER& p = parameter_;
    p.image = slot.image;
    p.slotBlock = image.slotBlock.data();
    p.newRevision = slot.newRevision.c_str();
    p.logCommands = options_.LogEnabled;
    p.logFile = context_.Log().File();
    p.externalImage = options_.ExternalImage;  // on every back-end: an image from outside is written as it is
    if (window_.Backend()->Traits().preparesDrive && !PrepareDrive(slot, *drive, image)) return false;

    context_.Report().DriveStarted(*window_.Backend(), drive);
    StartWorker(slot);
    return true;
}

// The steps before the worker of a drive with a drive object of its own: the boot code choice,
// the power-cycle confirmation, the external flash profile, the worker's options and the drive
// preparation. False when the run ended here.
bool UpdateRun::PrepareDrive(UpdateSlot& slot, const atapi::DriveInfo& drive, const ImageSlot& image) {
    // The boot code is written too when the drive's differs from the slot's.
    std::string bootVersion;
    if (window_.Backend()->Traits().hasBootVersion) bootVersion = slot.device->ReadBootVersion();
    if (!options_.WriteBootCode) {
        const std::string slotBoot(drives::rule_text::Trim(std::string_view(image.newBootRevision).substr(0, 7)));
        if (context_.Env().collation.Compare(bootVersion, slotBoot) != 0) options_.WriteBootCode = true;
    }

    // A drive that needs a power cycle after the update: the user confirms it first.
    state_.powerCycleRequired = false;
    if (drives::MatchingRules::NeedsPowerCycle(std::string_view(drive.product, strnlen(drive.product, 16)),
                                               bootVersion)) {
        context_.LogLine("UP:AW=1");
        state_.powerCycleRequired = true;
        const Language language = context_.UiLanguage();
        const ui::MessageResult answer = context_.Messages().Show(
            Gate::Always,
            {.text = Str(TextId::PowerCycleConfirm, language), .caption = Str(TextId::CaptionConfirmation, language),
             .buttons = ui::MessageButtons::OkCancel, .icon = ui::MessageIcon::Question, .topmost = true,
             .owner = &window_.DialogOwner()},
            std::string());
        if (answer != ui::MessageResult::Ok) {
            context_.Terminate();
            return false;
        }
    }

    // The external flash profile, then the worker's options.
    LoadExternalProfile();
    atapi::_STRUCT_THREAD_PARAMETER& p = parameter_;
    if (static_cast<std::size_t>(externalProfileLength_) > kExternalProfileMinimum) {
        p.profile = externalProfile_.data();
        p.profileLength = externalProfileLength_;
    }
    p.updateBootCode = options_.WriteBootCode;
    p.postFlashHandshake = window_.Block().Banner[19] == '*';
    p.bootTimeFallback = options_.BootTimeFallback;
    p.postWriteCheck = options_.PostWriteCheck;
    p.trayCycles = options_.TrayCycles;
    p.useTaggedDownload = image.slotKind != 'B';
    p.verifyRevision = options_.VerifyRevision;
    p.extendedRevisions = options_.ExtendedRevisions;
    p.markDriveMemory = options_.MarkDriveMemory;
    p.finalVendorCommand = options_.FinalVendorCommand;
    p.powerCycle = state_.powerCycleRequired;

    // The drive preparation.
    app::DrivePreparation preparation(context_, window_);
    if (!preparation.Prepare(*slot.device, image.newRevision, drive.revision)) return false;
    p.stayClosedHit = preparation.DriveFailed();
    return true;
}

// A flash worker for the slot's drive; its end event runs the completion's count-down.
void UpdateRun::StartWorker(UpdateSlot& slot) {
    const common::Environment& environment = context_.Env();
    // The machine is kept up from the first worker's start to the last one's end.
    if (state_.runningWorkers == 0 && environment.updateGuard != nullptr) environment.updateGuard->Begin(os::kUpdateGuardReason);
    window_.Backend()->StartUpdate(slot.device.get(), parameter_, window_.Progress(),
                                   atapi::ParserContext{
                                       .clock = environment.clock,
                                       .dispatcher = &window_.DialogOwner().GetBackend(),
                                       .endEvent = [this](const atapi::Parser&) { WorkerEnded(); },
                                   });
    ++state_.runningWorkers;
    ++workersStarted_;
}

// "xprofile.bin" in the program's folder: read whole when it fits; every error is silent.
void UpdateRun::LoadExternalProfile() {
    const common::Environment& environment = context_.Env();
    externalProfileLength_ = 0;
    std::string folder;
    if (!environment.system.ProgramDirectory(folder)) return;
    const std::string path = folder + "\\xprofile.bin";
    std::uint64_t size = 0;
    if (!environment.files.Exists(path) || !environment.files.Size(path, size) || size > kExternalProfileSize) return;
    std::vector<std::uint8_t> bytes;
    if (!environment.files.ReadAt(path, 0, static_cast<std::size_t>(size), bytes)) return;
    std::copy(bytes.begin(), bytes.end(), externalProfile_.begin());
    externalProfileLength_ = static_cast<std::int32_t>(bytes.size());
}

// The slot's image (the image store's bytes) and a fresh worker record for it; from here the
// update runs.
void UpdateRun::TakeImage(UpdateSlot& slot, const ImageSlot& image, int slotNumber) {
    slot.image = window_.Images().Image(slotNumber);
    slot.newRevision = image.newRevision;
    parameter_ = atapi::_STRUCT_THREAD_PARAMETER{};
    parameter_.revisionSum = RevisionSum(image.newRevision);
    parameter_.imageLength = static_cast<std::int32_t>(image.size);
    state_.updateRunning = true;
}

// The end event of a flash worker, on the user-interface thread. A worker that ends while the
// next drive is prepared, or while the window goes, only counts itself down.
void UpdateRun::WorkerEnded() {
    context_.LogLine("TD=1");
    --state_.runningWorkers;
    const common::Environment& environment = context_.Env();
    if (state_.runningWorkers == 0 && environment.updateGuard != nullptr) environment.updateGuard->End();
    if (state_.runningWorkers != 0 || startingWorkers_ || windowGoing_) return;
    Complete();
}

void UpdateRun::Complete() {
    completion_.Run([this] {
        if (endWhenCompleted_) context_.Terminate();
    });
}

void UpdateRun::WaitForWorkers() {
    windowGoing_ = true;
    completion_.Abandon();
    ui::Dispatcher& dispatcher = window_.DialogOwner().GetBackend();
    while (state_.runningWorkers > 0 || completion_.Busy()) {
        dispatcher.ProcessMessages();
        // On the clock, so that on virtual time the workers go on while this thread waits.
        if (state_.runningWorkers > 0 || completion_.Busy()) context_.Env().clock.Sleep(2);
    }
}

void UpdateRun::ReleaseSlots() {
    for (UpdateSlot& slot : state_.slots) slot = UpdateSlot{};
}

}  // namespace app
