// The construction steps of the main window, from the configuration block to the automatic start.
#include <cstring>
#include <exception>

#include "app/command_line.h"
#include "app/preflight.h"
#include "app/uninstall_entry.h"
#include "app/zerfin_main.h"
#include "common/editions.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/notice_form.h"
#include "app/backend_factory.h"
#include "app/drive_list_view.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"
#include "app/no_match_report.h"
#include "drives/update_backend.h"

namespace app {

using common::ConfigError;
using common::DecipherImage;
using common::DecipheredImageCopy;
using common::DecodeConfigBlock;
using common::Edition;
using common::EditionOf;
using common::Gate;
using common::Language;
using common::NoticeKind;
using common::ShownUnder;
using common::Str;
using common::TextField;
using common::TextId;
namespace exit_code = common::exit_code;

namespace {

// A configuration block the decoder refuses carries no edition to take an exit code from; the
// run did nothing, and 0 would tell the caller it succeeded.
constexpr std::int32_t kRefusedBlockExitCode = exit_code::kFailure;

template <std::size_t N>
std::string FieldText(const TextField<N>& field) {
    return std::string(field.data(), strnlen(field.data(), N));
}

}  // namespace

// The configuration block. The caption is set first: it does not depend on the decoding.
bool TZerfinMain::DecodeBlock() {
    SetCaption(FieldText(Block().WindowTitle) + "(" + FieldText(Block().VersionText) + ")");
    ConfigError error;
    if (DecodeConfigBlock(Block(), options_, error)) {
        tmrCloseMsg.SetInterval(options_.CloseTimerInterval);
        return true;
    }
    ErrorLevel = kRefusedBlockExitCode;
    messages_.Show(Gate::Always,
                   {.text = error.message, .caption = Str(TextId::CaptionError, Language::English),
                    .buttons = ui::MessageButtons::Ok, .icon = ui::MessageIcon::Error, .topmost = true, .owner = this},
                   std::string());
    Terminate();
    return false;
}

// The exit code the run starts with, by edition.
void TZerfinMain::SetInitialErrorLevel() {
    const Edition& edition = EditionOf(options_.Edition);
    ErrorLevel = edition.startCode;
    if (edition.webSilent) options_.WebSilentMode = true;
}

// The language of the main window's texts.
void TZerfinMain::ApplyLanguage() {
    const Language language = UiLanguage();
    Label1.SetCaption(Str(TextId::MainSelectDrive, language));
    lblUpdateMsg.SetCaption(Str(TextId::MainUpdateMessage, language));
    lblTo.SetCaption(Str(TextId::MainTo, language));
    lblMsg.SetCaption(Str(TextId::MainMessage, language));
    cmdUpdate.SetCaption(Str(EditionOf(options_.Edition).startButton ? TextId::MainStart : TextId::MainUpdate, language));
    cmdClose.SetCaption(Str(TextId::MainClose, language));
    if (language != Language::Japanese) return;

    for (ui::Control* control : {static_cast<ui::Control*>(&Label1), static_cast<ui::Control*>(&lblUpdateMsg),
                                 static_cast<ui::Control*>(&lblTo), static_cast<ui::Control*>(&lblMsg),
                                 static_cast<ui::Control*>(&cmdUpdate), static_cast<ui::Control*>(&cmdClose)}) {
        ui::Font font = control->GetFont();
        font.name = "MS Gothic";
        font.charset = ui::kShiftJisCharset;
        control->SetFont(font);
    }
    for (ui::Control* control : {static_cast<ui::Control*>(&lblMsg), static_cast<ui::Control*>(&cmdUpdate),
                                 static_cast<ui::Control*>(&cmdClose)}) {
        ui::Font font = control->GetFont();
        font.bold = false;
        if (control != &lblMsg) font.size = 8;
        control->SetFont(font);
    }
}

// The command line, then the run log. An end asked for by the command line still opens
// (and later closes) the log.
bool TZerfinMain::ReadCommandLine() {
    CommandLine commandLine(Block(), options_, environment_.files);
    const CommandLineOutcome outcome = commandLine.ParseCommandLine(arguments_);
    if (outcome == CommandLineOutcome::ShowHelpAndEnd) {
        messages_.Show(Gate::Always,
                       {.text = Str(TextId::HelpText, Language::English),
                        .caption = Str(TextId::CaptionHelp, Language::English), .buttons = ui::MessageButtons::Ok,
                        .icon = ui::MessageIcon::Information, .topmost = true, .owner = this},
                       std::string());
    }
    runLog_.OpenLog();
    if (outcome == CommandLineOutcome::Continue) return true;
    Terminate();
    return false;
}

// Silent runs.
void TZerfinMain::ApplySilentMode() {
    if (!options_.Silent) return;
    LogLine("SILENT=1");
    options_.AutoStart = true;
    options_.ExitAfterUpdate = true;
    if (options_.Unattended) return;
    options_.WarnIfNewer = false;
    options_.CheckDiscAndTray = false;
    options_.ShowRebootDialog = false;
    options_.WarnIfSame = false;
    options_.ShowSuccessMessage = false;
}

// On battery power with a low or critical battery the run ends before anything is touched.
bool TZerfinMain::CheckPower() {
    if (!PowerCheckEndsRun(options_, environment_.system, messages_, &runLog_)) return true;
    RefuseRun(nullptr);
    Terminate();
    return false;
}

// A refusal of the start-up: its log code (when it has one to write here), and never the success
// code, since nothing was done because of an error. Editions that start with a code of their own
// keep it.
void TZerfinMain::RefuseRun(const char* logCode) {
    if (logCode != nullptr) LogLine(logCode);
    if (ErrorLevel == exit_code::kSuccess) ErrorLevel = exit_code::kNotDone;
}

// A package without firmware ends the run.
bool TZerfinMain::CheckFirmwarePresent() {
    if (options_.ImageCount != 0) return true;
    LogLine("BIN=0");
    // A package without firmware has done nothing: never a success code (editions with an exit
    // code of their own already carry a failure code here).
    if (ErrorLevel == exit_code::kSuccess) ErrorLevel = kNoFirmwareExitCode;
    const Language language = UiLanguage();
    messages_.Show(Gate::Silence,
                   {.text = Str(TextId::NoFirmware, language), .caption = Str(TextId::CaptionError, language),
                    .buttons = ui::MessageButtons::Ok, .icon = ui::MessageIcon::Error, .topmost = false, .owner = this});
    Terminate();
    return false;
}

// The status area before any drive is listed.
void TZerfinMain::ResetStatusArea() {
    lblMsg.SetCaption("");
    lblPercent.SetCaption("0 %");
    pbar.SetPosition(0);
    updateRunning = false;
}

// The device manager.
void TZerfinMain::InitializeDeviceManager() {
    if (environment_.deviceManager == nullptr) return;
    try {
        environment_.deviceManager->Initialize([this](const std::string& line) { LogLine(line); });
    } catch (...) {
        LogLine("DEVMGR=0");
    }
}

atapi::AtapiEnvironment TZerfinMain::DriveEnvironment() {
    return {.storage = environment_.storage,
            .aspi = environment_.aspi,
            .clock = environment_.clock,
            .facts = atapi::FactsOf(osInfo_),
            .showError = [this](const std::string& text, const std::string& caption) {
                messages_.Show(Gate::Always,
                               {.text = text, .caption = caption, .buttons = ui::MessageButtons::Ok,
                                .icon = ui::MessageIcon::Error, .topmost = false, .owner = this},
                               std::string());
            },
            .answers = environment_.keepDriveAnswers ? &driveAnswers_ : nullptr};
}

// The drive access: the back-end the options ask for, then the rules and the list over it. A
// back-end that cannot be made (the kernel driver or the port access unavailable, the system
// refusing the storage stack) ends the run as a failed creation: logged as "DEV=0", and never
// with the success code.
bool TZerfinMain::CreateDriveAccess() {
    backend_ = CreateUpdateBackend(options_, BackendSeams{.environment = environment_,
                                                         .ntFamily = osInfo_.IsNT,
                                                         .drives = DriveEnvironment(),
                                                         .owner = *this,
                                                         .log = [this](std::string_view line) { LogLine(line); }});
    if (backend_) {
        CreateDriveList();
        // A drive half-written by an earlier run is recognised by comparing its flash with the
        // package's images, where the drives' flash can be read back.
        if (backend_->Traits().canReadBack) {
            rules_->SetSlotImageSource([this](int slot) {
                return DecipheredImageCopy(Block(), regions_.Executables, slot, options_, decipherState_);
            });
        }
        return true;
    }
    RefuseRun("DEV=0");
    ReportDeviceInitFailed();
    Terminate();
    GetBackend().ProcessMessages();
    return false;
}

// The matching rules and the drive list over the back-end of the run.
void TZerfinMain::CreateDriveList() {
    rules_ = std::make_unique<drives::MatchingRules>(*backend_, Block(), options_, environment_.collation,
                                                     environment_.clock);
    driveList_ = std::make_unique<drives::DriveList>(*backend_, *rules_, options_, runLog_);
    driveListView_ = std::make_unique<DriveListView>(
        *driveList_, DriveListControls{cboDrives, lblUpdateMsg, lblOldFW, lblTo, lblNewFW, cmdUpdate}, [this] {
            // The show-time layout, which must not start an update from here.
            const bool autoStart = options_.AutoStart;
            options_.AutoStart = false;
            FormShow();
            options_.AutoStart = autoStart;
        });
}

void TZerfinMain::ReportDeviceInitFailed() {
    const Language language = UiLanguage();
    const std::string caption = Str(TextId::CaptionErrorDots, language);
    messages_.Show(Gate::WebSilence,
                   {.text = Str(TextId::DeviceInitFailed, language), .caption = caption,
                    .buttons = ui::MessageButtons::Ok, .icon = ui::MessageIcon::Error, .topmost = false, .owner = this},
                   caption);
}

// The administrator check.
bool TZerfinMain::AdministratorCheck() {
    const std::uint32_t lastOpenError = backend_ ? backend_->LastOpenError() : 0;
    if (!AdministratorRefusesRun(options_, lastOpenError, osInfo_)) return true;
    RefuseRun("ADMIN=0");
    ReportAccessDenied();
    Terminate();
    GetBackend().ProcessMessages();
    return false;
}

// The automatic closing is armed with the caption of the window actually shown, so that the
// notice closes itself in every language and edition.
void TZerfinMain::ReportAccessDenied() {
    if (!ShownUnder(Gate::WebSilence, options_)) return;
    const Language language = UiLanguage();
    const bool dialog = EditionOf(options_.Edition).invalidUserForm || (!options_.InstallerMode && language == Language::Japanese);
    if (dialog) {
        dialogs::TInvalidUser form(GetBackend(), this);
        form.SetTexts(options_.Language);
        messages_.ArmAutoClose(form.Caption());
        form.ShowModal();
        return;
    }
    if (options_.InstallerMode) return;
    const std::string caption = Str(TextId::CaptionErrorDots, language);
    messages_.Show(Gate::Always,
                   {.text = Str(TextId::AccessDenied, language), .caption = caption, .buttons = ui::MessageButtons::Ok,
                    .icon = ui::MessageIcon::Error, .topmost = false, .owner = this},
                   caption);
}

// The drive list. False when construction ends here (boot-time hand-off, no-match report).
bool TZerfinMain::ListDrives() {
    driveListView_->BuildDriveList();
    driveListView_->cboDrivesChange();
    if (driveList_->BackendHasNoDrive() && options_.BootTimeFallback && environment_.bootTimeHandOff != nullptr) {
        environment_.bootTimeHandOff->HandOff(*this);
        return false;
    }
    if (driveList_->MatchedDriveCount() > 0) return true;
    // The wizard's check after the restart looks at a drive that has its new firmware by now and
    // so no longer matches: the wizard reports on it instead of the no-match report.
    if (WizardCheckRun()) return true;
    NoMatchReport report{.options = options_,
                                 .modelText = FieldText(Block().ModelText),
                                 .log = runLog_,
                                 .messages = messages_,
                                 .mainWindow = *this,
                                 .errorLevel = ErrorLevel,
                                 .showWebMessage = [this](const std::string& text) { ShowWebMessage(text); },
                                 .showNoSupportedDriveDialog =
                                     [this](int language) {
                                         dialogs::TNoProperDrive dialog(GetBackend(), this);
                                         dialog.SetTexts(language);
                                         dialog.ShowModal();
                                     }};
    report.Run(driveList_->detectedDrivesText());
    return false;
}

// The images and the notice before an update. False when the user declined the notice.
bool TZerfinMain::PrepareForUpdate() {
    if (options_.ImagesEnciphered && !options_.ExternalImage) {
        for (int slot = 1; slot <= options_.ImageCount; ++slot) {
            DecipherImage(Block(), regions_.Executables, slot, options_, decipherState_);
        }
    }
    if (!ShowNotice()) {
        Terminate();
        return false;
    }
    RemoveCloseFromSystemMenu();
    for (UpdateSlot& slot : slots_) slot = UpdateSlot{};
    LogLine("ZR=1");
    return true;
}

// The pre-update notice, shown whatever the run mode. False when the user declined it.
bool TZerfinMain::ShowNotice() {
    if (options_.NoticeLevel == 0) return true;
    const Language english = Language::English;
    const Edition& edition = EditionOf(options_.Edition);
    if (edition.notice == NoticeKind::Message) {
        std::string text = Str(TextId::NoticeSupportsOnly, english) + FieldText(Block().ModelText) +
                           Str(TextId::NoticeDrive, english) + Str(TextId::NoticeHeading, english) +
                           Str(TextId::NoticeRemoveDisc, english) + Str(TextId::NoticeDoNotTurnOff, english);
        if (options_.NoticeLevel == 2) text += Str(TextId::NoticeAdapterBattery, english);
        text += Str(TextId::NoticeContinue, english);
        const bool closesItself = options_.AutoCloseMessages && edition.noticeClosesItself;
        const ui::MessageBoxRequest request{
            .text = text, .caption = Str(TextId::CaptionWarning, english),
            .buttons = closesItself ? ui::MessageButtons::Ok : ui::MessageButtons::YesNo,
            .icon = ui::MessageIcon::Information, .topmost = true, .owner = this};
        if (closesItself) {
            messages_.Show(Gate::Always, request);
            return true;
        }
        return messages_.Show(Gate::Always, request, std::string()) == ui::MessageResult::Yes;
    }
    if (edition.notice == NoticeKind::LongNotice) {
        const ui::MessageBoxRequest request{
            .text = Str(TextId::LongNotice, english), .caption = Str(TextId::CaptionWarning, english),
            .buttons = ui::MessageButtons::OkCancel, .icon = ui::MessageIcon::Information, .topmost = true,
            .owner = this};
        return messages_.Show(Gate::Always, request, std::string()) == ui::MessageResult::Ok;
    }
    return true;
}

// The automatic start, also reached after a failed drive access object or administrator check.
void TZerfinMain::AutomaticStart() {
    if (!options_.Silent && !options_.Unattended && !options_.WebSilentMode) return;
    showMainForm_ = false;
    cmdUpdateClick();
}

}  // namespace app
