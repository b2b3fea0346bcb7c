// The start-up of a run, step by step from the configuration block to the automatic start: every
// refusal on that road shows its message as the run mode allows, logs its code, sets the exit code
// and asks the message loop to end.
#include "app/start_up.h"

#include <cstring>
#include <string>

#include "app/check_only.h"
#include "app/command_line.h"
#include "app/frm_main_vantor.h"
#include "app/preflight.h"
#include "app/restore_image.h"
#include "app/uninstall_entry.h"
#include "app/zerfin_main.h"
#include "common/editions.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/notice_form.h"
#include "drives/drive_list.h"
#include "app/no_match_report.h"
#include "drives/update_backend.h"

namespace app {

using common::ConfigError;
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

StartUp::StartUp(RunContext& context, TZerfinMain& window)
    : context_(context), window_(window), options_(context.Options()), exitCode_(context.ExitCode()) {}

void StartUp::Run() {
    if (!DecodeBlock()) return;
    if (EditionOf(options_.Edition).uninstallEntry) RegisterUninstallEntry(context_.Env().registry);
    SetInitialErrorLevel();
    window_.ApplyLanguage();
    // The run log is opened before the first refusal, so that every refusal is logged.
    if (!ReadCommandLine()) return;  // also opens the run log
    ApplySilentMode();
    if (!LoadRestoreImage(context_, window_.Block(), window_)) return;  // "/RESTORE <file>"
    if (!CheckPower()) return;
    if (!CheckFirmwarePresent()) return;
    // Deciphering the images is the longest computing of a run: it goes on beside the drive listing.
    window_.Images().PrepareInBackground(options_.ImageCount);
    // The status area before any drive is listed.
    window_.Status().Clear();
    InitializeDeviceManager();
    if (window_.CreateDriveAccess() && AdministratorCheck()) {
        if (!window_.ListDrives()) return;  // the boot-time hand-off or the no-match report end it here
        if (options_.CheckOnly) {
            CheckOnlyRun(context_, *window_.Backend(), *window_.Rules(), &window_).Run();
            return;
        }
        if (!PrepareForUpdate()) return;
    }
    if (!options_.CheckOnly) AutomaticStart();
}

// The device manager.
void StartUp::InitializeDeviceManager() {
    const common::Environment& environment = context_.Env();
    if (environment.deviceManager == nullptr) return;
    try {
        environment.deviceManager->Initialize([this](const std::string& line) { context_.LogLine(line); });
    } catch (...) {
        context_.LogLine("DEVMGR=0");
    }
}

// The configuration block. The caption is set first: it does not depend on the decoding.
bool StartUp::DecodeBlock() {
    window_.SetCaption(FieldText(window_.Block().WindowTitle) + "(" + FieldText(window_.Block().VersionText) + ")");
    ConfigError error;
    if (DecodeConfigBlock(window_.Block(), options_, error)) {
        window_.tmrCloseMsg.SetInterval(options_.CloseTimerInterval);
        context_.Report().SetBlockDecoded();
        return true;
    }
    exitCode_ = kRefusedBlockExitCode;
    context_.Report().Stopped("BLOCK=0");
    context_.Messages().Show(Gate::Always,
                             {.text = error.message,
                              .caption = Str(TextId::CaptionError, Language::English),
                              .buttons = ui::MessageButtons::Ok,
                              .icon = ui::MessageIcon::Error,
                              .topmost = true,
                              .owner = &window_},
                             std::string());
    context_.Terminate();
    return false;
}

// The exit code the run starts with, by edition.
void StartUp::SetInitialErrorLevel() {
    const Edition& edition = EditionOf(options_.Edition);
    exitCode_ = edition.startCode;
    if (edition.webSilent) options_.WebSilentMode = true;
}

// The command line, then the run log. An end asked for by the command line still opens
// (and later closes) the log.
bool StartUp::ReadCommandLine() {
    CommandLine commandLine(window_.Block(), options_, context_.Env().files);
    const CommandLineOutcome outcome = commandLine.ParseCommandLine(window_.arguments_);
    if (outcome == CommandLineOutcome::ShowHelpAndEnd) {
        context_.Messages().Show(Gate::Always,
                                 {.text = Str(TextId::HelpText, Language::English),
                                  .caption = Str(TextId::CaptionHelp, Language::English),
                                  .buttons = ui::MessageButtons::Ok,
                                  .icon = ui::MessageIcon::Information,
                                  .topmost = true,
                                  .owner = &window_},
                                 std::string());
    }
    context_.Log().OpenLog();
    context_.Report().SetCheckOnly(options_.CheckOnly);
    if (outcome == CommandLineOutcome::Continue) return true;
    context_.Report().Stopped(outcome == CommandLineOutcome::ShowHelpAndEnd ? "HELP" : "IMAGE=0");
    context_.Terminate();
    return false;
}

// Silent runs.
void StartUp::ApplySilentMode() {
    if (!options_.Silent) return;
    context_.LogLine("SILENT=1");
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
bool StartUp::CheckPower() {
    if (!PowerCheckEndsRun(options_, context_.Env().system, context_.Messages(), &context_.Log())) return true;
    RefuseRun(nullptr);
    context_.Terminate();
    return false;
}

// A refusal of the start-up: its log code (when it has one to write here), and never the success
// code, since nothing was done because of an error. Editions that start with a code of their own
// keep it.
void StartUp::RefuseRun(const char* logCode) {
    if (logCode != nullptr) context_.LogLine(logCode);
    context_.Report().Stopped(logCode != nullptr ? logCode : "POWER=0");
    if (exitCode_ == exit_code::kSuccess) exitCode_ = exit_code::kNotDone;
}

// A package without firmware ends the run.
bool StartUp::CheckFirmwarePresent() {
    if (options_.ImageCount != 0) return true;
    context_.LogLine("BIN=0");
    context_.Report().Stopped("BIN=0");
    // A package without firmware has done nothing: never a success code (editions with an exit
    // code of their own already carry a failure code here).
    if (exitCode_ == exit_code::kSuccess) exitCode_ = kNoFirmwareExitCode;
    const Language language = context_.UiLanguage();
    context_.Messages().Show(Gate::Silence, {.text = Str(TextId::NoFirmware, language),
                                             .caption = Str(TextId::CaptionError, language),
                                             .buttons = ui::MessageButtons::Ok,
                                             .icon = ui::MessageIcon::Error,
                                             .topmost = false,
                                             .owner = &window_});
    context_.Terminate();
    return false;
}

// The drive access could not be made.
void StartUp::ReportDeviceInitFailed() { ShowRefusal(Gate::WebSilence, TextId::DeviceInitFailed); }

// A refusal's error box over the main window ("Error..."), its automatic closing armed with that caption.
void StartUp::ShowRefusal(Gate gate, TextId text) {
    const Language language = context_.UiLanguage();
    const std::string caption = Str(TextId::CaptionErrorDots, language);
    context_.Messages().Show(gate,
                             {.text = Str(text, language),
                              .caption = caption,
                              .buttons = ui::MessageButtons::Ok,
                              .icon = ui::MessageIcon::Error,
                              .topmost = false,
                              .owner = &window_},
                             caption);
}

// The administrator check.
bool StartUp::AdministratorCheck() {
    const std::uint32_t lastOpenError = window_.backend_ ? window_.backend_->LastOpenError() : 0;
    if (!AdministratorRefusesRun(options_, lastOpenError, context_.OsInfo())) return true;
    RefuseRun("ADMIN=0");
    ReportAccessDenied();
    context_.Terminate();
    window_.GetBackend().ProcessMessages();
    return false;
}

// The automatic closing is armed with the caption of the window actually shown, so that the
// notice closes itself in every language and edition.
void StartUp::ReportAccessDenied() {
    if (!ShownUnder(Gate::WebSilence, options_)) return;
    const Language language = context_.UiLanguage();
    const bool dialog =
        EditionOf(options_.Edition).invalidUserForm || (!options_.InstallerMode && language == Language::Japanese);
    if (dialog) {
        dialogs::TInvalidUser form(window_.GetBackend(), &window_);
        form.SetTexts(options_.Language);
        context_.Messages().ArmAutoClose(form.Caption());
        form.ShowModal();
        return;
    }
    if (options_.InstallerMode) return;
    ShowRefusal(Gate::Always, TextId::AccessDenied);
}

// The notice before an update. False when the user declined it.
bool StartUp::PrepareForUpdate() {
    if (!ShowNotice()) {
        context_.Terminate();
        return false;
    }
    window_.RemoveCloseFromSystemMenu();
    window_.update_.ReleaseSlots();
    context_.LogLine("ZR=1");
    return true;
}

// The pre-update notice, shown whatever the run mode. False when the user declined it.
bool StartUp::ShowNotice() {
    if (options_.NoticeLevel == 0) return true;
    const Language english = Language::English;
    const Edition& edition = EditionOf(options_.Edition);
    if (edition.notice == NoticeKind::Message) {
        std::string text = Str(TextId::NoticeSupportsOnly, english) + FieldText(window_.Block().ModelText) +
                           Str(TextId::NoticeDrive, english) + Str(TextId::NoticeHeading, english) +
                           Str(TextId::NoticeRemoveDisc, english) + Str(TextId::NoticeDoNotTurnOff, english);
        if (options_.NoticeLevel == 2) text += Str(TextId::NoticeAdapterBattery, english);
        text += Str(TextId::NoticeContinue, english);
        const bool closesItself = options_.AutoCloseMessages && edition.noticeClosesItself;
        const ui::MessageBoxRequest request{
            .text = text,
            .caption = Str(TextId::CaptionWarning, english),
            .buttons = closesItself ? ui::MessageButtons::Ok : ui::MessageButtons::YesNo,
            .icon = ui::MessageIcon::Information,
            .topmost = true,
            .owner = &window_};
        if (closesItself) {
            context_.Messages().Show(Gate::Always, request);
            return true;
        }
        return context_.Messages().Show(Gate::Always, request, std::string()) == ui::MessageResult::Yes;
    }
    if (edition.notice == NoticeKind::LongNotice) {
        const ui::MessageBoxRequest request{.text = Str(TextId::LongNotice, english),
                                            .caption = Str(TextId::CaptionWarning, english),
                                            .buttons = ui::MessageButtons::OkCancel,
                                            .icon = ui::MessageIcon::Information,
                                            .topmost = true,
                                            .owner = &window_};
        return context_.Messages().Show(Gate::Always, request, std::string()) == ui::MessageResult::Ok;
    }
    return true;
}

// The automatic start, also reached after a failed drive access object or administrator check.
void StartUp::AutomaticStart() {
    if (!options_.Silent && !options_.Unattended && !options_.WebSilentMode) return;
    window_.showMainForm_ = false;
    window_.cmdUpdateClick();
}

// Edition 2 started by its run-once entry: "/VANTORCHECK", the drive line and the revision.
bool StartUp::WizardCheckRun() const {
    const std::vector<std::string>& arguments = window_.arguments_;
    return EditionOf(options_.Edition).wizard && arguments.size() == 3 && arguments[0] == kVantorCheckArgument;
}

// No drive is reachable at all: the update is left to the next boot. The user is told in every
// run mode and language that the computer is about to go down, or that nothing was left for the
// next boot; a refused shutdown leaves the run ending normally after the message.
void StartUp::HandOffToBootTime() {
    const bootflash::HandOffFailure failure =
        context_.BootTimeHandOff()({.environment = context_.Env(),
                                    .osInfo = context_.OsInfo(),
                                    .options = options_,
                                    .block = window_.Block(),
                                    .executables = window_.Executables(),
                                    .images = window_.Images(),
                                    .logLine = [this](std::string_view line) { context_.LogLine(line); }});
    const bool done = failure == bootflash::HandOffFailure::None;
    context_.Messages().Show(
        Gate::Always, {.text = Str(done ? TextId::BootFallbackNotice : TextId::BootFallbackFailed, Language::English),
                       .caption = Str(TextId::CaptionError, Language::English),
                       .buttons = ui::MessageButtons::Ok,
                       .icon = ui::MessageIcon::Error,
                       .topmost = true,
                       .owner = &window_});
    if (done) {
        context_.OsInfo().Shutdown();
    } else {
        const std::int32_t code = EditionOf(options_.Edition).failureCode;
        exitCode_ = code != common::kKeepExitCode ? code : exit_code::kNotDone;
    }
    context_.Terminate();
}

// No drive of the back-end can be updated.
void StartUp::ReportNoMatch(std::string_view detectedDrivesText) {
    context_.Report().Stopped("NM=1");
    NoMatchReport report{
        .options = options_,
        .modelText = FieldText(window_.Block().ModelText),
        .logLine = [this](std::string_view line) { context_.LogLine(line); },
        .setExitCode = [this](std::int32_t code) { exitCode_ = code; },
        .showWebMessage = [this](const std::string& text) { window_.ShowWebMessage(text); },
        .showNoSupportedDriveDialog =
            [this](int language) {
                dialogs::TNoProperDrive dialog(window_.GetBackend(), &window_);
                dialog.SetTexts(language);
                dialog.ShowModal();
            },
        .armAutoClose = [this](const std::string& caption) { context_.Messages().ArmAutoClose(caption); },
        .showMessage =
            [this](Gate gate, const ui::MessageBoxRequest& request) {
                context_.Messages().Show(gate, request, std::string());
            },
        .endMinimised = [this] { window_.EndMinimised(); }};
    report.Run(detectedDrivesText);
}

}  // namespace app
