// The main window's own parts of the start-up: its texts in the run's language, its status area, and
// the drive access and the drive list.
#include <exception>

#include "app/zerfin_main.h"
#include "common/editions.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/notice_form.h"
#include "app/backend_factory.h"
#include "app/drive_list_view.h"
#include "app/drive_work.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"
#include "app/no_match_report.h"
#include "drives/update_backend.h"

namespace app {

namespace {

// What the drive objects of the run reach the machine through; the ASPI loader's error boxes show
// over `owner`.
atapi::AtapiEnvironment DriveEnvironmentOf(const common::Environment& environment, common::OSInfo& osInfo,
                                           MessagePresenter& messages, ui::Form& owner, atapi::DriveAnswers& answers) {
    return {.storage = environment.storage,
            .aspi = environment.aspi,
            .clock = environment.clock,
            .facts = atapi::FactsOf(osInfo),
            .showError = [&messages, &owner](const std::string& text, const std::string& caption) {
                messages.Show(common::Gate::Always,
                              {.text = text, .caption = caption, .buttons = ui::MessageButtons::Ok,
                               .icon = ui::MessageIcon::Error, .topmost = false, .owner = &owner},
                              std::string());
            },
            .answers = environment.keepDriveAnswers ? &answers : nullptr};
}

}  // namespace

using common::EditionOf;
using common::Gate;
using common::Language;
using common::Str;
using common::TextId;

// The language of the main window's texts.
void TZerfinMain::ApplyLanguage() {
    const Language language = common::LanguageOf(options_.Language);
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

// The drive access: the back-end the options ask for, then the rules and the list over it. A
// back-end that cannot be made (the kernel driver or the port access unavailable, the system
// refusing the storage stack) ends the run as a failed creation: logged as "DEV=0", and never
// with the success code.
bool TZerfinMain::CreateDriveAccess() {
    backend_ = CreateUpdateBackend(options_, BackendSeams{.environment = environment_,
                                                         .ntFamily = osInfo_.IsNT,
                                                         .drives = DriveEnvironmentOf(environment_, osInfo_, messages_,
                                                                                      *this, driveAnswers_),
                                                         .owner = *this,
                                                         .log = [this](std::string_view line) { runLog_.LogLine(line); }});
    if (backend_) {
        // The matching rules and the drive list over the back-end of the run.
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
        // A drive half-written by an earlier run is recognised by comparing its flash with the
        // package's images, where the drives' flash can be read back.
        if (backend_->Traits().canReadBack) {
            rules_->SetSlotImageSource([this](int slot) { return images_.Image(slot); });
        }
        return true;
    }
    startUp_.RefuseRun("DEV=0");
    startUp_.ReportDeviceInitFailed();
    Terminate();
    GetBackend().ProcessMessages();
    return false;
}

// The drive list. False when construction ends here (boot-time hand-off, no-match report).
bool TZerfinMain::ListDrives() {
    // Judging the drives reads them (the family rule reads their flash, the repair check compares
    // it): a thread of its own does it while the window answers.
    RunBesideWindow(environment_.clock, GetBackend(), [this] { driveList_->BuildDriveList(); });
    driveListView_->ShowLines();
    context_.Report().RecordDrives(*backend_, options_);
    driveListView_->cboDrivesChange();
    if (driveList_->BackendHasNoDrive() && options_.BootTimeFallback && context_.BootTimeHandOff()) {
        startUp_.HandOffToBootTime();
        return false;
    }
    if (driveList_->MatchedDriveCount() > 0) return true;
    // The wizard's check after the restart looks at a drive that has its new firmware by now and
    // so no longer matches: the wizard reports on it instead of the no-match report.
    if (startUp_.WizardCheckRun()) return true;
    startUp_.ReportNoMatch(driveList_->detectedDrivesText());
    return false;
}

}  // namespace app
