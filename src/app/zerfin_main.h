#pragma once
// TZerfinMain, the main window. The start-up (app::StartUp) runs as soon as it is made, on the
// run's context: the configuration block, the language, the command line, the run log, the power
// check, the drive access object, the administrator check, the drive list, the no-match report or
// the pre-update notice and, in automatic runs, the update itself. Every refusal on that road
// shows its message as the run mode allows, logs its code, sets the exit code and asks the message
// loop to end; the start-up always completes.
//
// One class, several files:
//   app/zerfin_main.cpp               the form's design, construction and destruction
//   app/zerfin_main_startup.cpp       the window's own start-up steps (texts, drive access, list)
//   app/zerfin_main_events.cpp        form events, callbacks, the power broadcast, what an update
//                                     and the wizard reach of the window
//   app/zerfin_main_wizard.cpp        the wizard edition's first paint
// The drive back-end is one drives::UpdateBackend chosen at start-up (app/backend_factory.h); the
// drive list and the matching rules are drives::DriveList, shown by app::DriveListView, and
// drives::MatchingRules. The update command and its completion are app::UpdateRun, which sees
// the window as an app::UpdateWindow; the status area is app::StatusArea.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frm_main_vantor.h"
#include "app/message_presenter.h"
#include "app/run_context.h"
#include "app/start_up.h"
#include "app/status_area.h"
#include "app/update_run.h"
#include "app/update_window.h"
#include "atapi/atapi_device.h"
#include "atapi/drive_answers.h"
#include "atapi/thread_parameter.h"
#include "common/config_block.h"
#include "common/config_decoder.h"
#include "common/environment.h"
#include "common/exit_codes.h"
#include "common/flash_options.h"
#include "common/os_info.h"
#include "common/run_log.h"
#include "common/texts.h"
#include "drives/drive_list.h"
#include "ui/auto_close.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/popup_notice.h"
#include "ui/timer.h"

namespace app {
class DriveListView;
}
namespace drives {
class UpdateBackend;
class DriveList;
class MatchingRules;
}  // namespace drives

namespace app {

// The answers of OnPowerBroadcast.
inline constexpr std::uint32_t kBroadcastQueryDeny = 0x424D5144;
inline constexpr std::uint32_t kPowerQuerySuspend = 0;  // PBT_APMQUERYSUSPEND
inline constexpr std::uint32_t kPowerSuspend = 4;       // PBT_APMSUSPEND

inline constexpr const char* kApplicationTitle = "Zerfin";
// The exit code of a package that carries no firmware image.
inline constexpr std::int32_t kNoFirmwareExitCode = common::exit_code::kFailure;

class TZerfinMain final : public ui::Form, public UpdateWindow, public WizardHost {
public:
    // The window on the run's `context`. `regions` stays the program's for the run (images are
    // deciphered in place); `arguments` is the command line without the program name.
    TZerfinMain(ui::Backend& backend, RunContext& context, common::EmbeddedRegions& regions,
                std::vector<std::string> arguments);
    ~TZerfinMain() override;

    // Runs the whole start-up (app::StartUp), once, right after construction.
    void Start();

    // ---- Controls, under their designer names ---------------------------------------------
    ui::Bevel Bevel1;
    ui::Label Label1;
    ui::ComboBox cboDrives;
    ui::Button cmdUpdate;
    ui::Button cmdClose;
    ui::Label lblUpdateMsg;
    ui::Label lblOldFW;
    ui::Label lblTo;
    ui::Label lblNewFW;
    ui::Label lblMsg;
    ui::ProgressBar pbar;
    ui::Label lblPercent;
    ui::Timer tmr;
    ui::Timer tmrCloseMsg;
    ui::PopupNotice suiMSNPopForm1;

    // ---- Events and handlers -------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormDestroy();
    // Edition 2: the first paint hides the main window and shows the wizard that drives it
    // (app/zerfin_main_wizard.cpp).
    void FormPaint();
    void cmdCloseClick() override;
    // The close box or Alt+F4 refused (the window's "Close" item is removed before an update).
    void FormCloseRefused();
    void cmdUpdateClick() override;
    void cboDrivesChange() override;
    void tmrTimer();
    // The answer to a power broadcast (WM_POWERBROADCAST): kBroadcastQueryDeny refuses it.
    std::uint32_t OnPowerBroadcast(std::uint32_t event);

    // What the window hands an update to report its progress and status texts through (the
    // status area). Any thread may call it; its effect reaches the controls on the
    // user-interface thread.
    atapi::UpdateProgress& Progress() override { return status_; }

    // ---- For the drive list, the start-up, the wizard and the update ----------------------
    // Shows the borderless message form of the first OEM edition with `text`.
    void ShowWebMessage(const std::string& text) override;
    // Asks the message loop to end (the run goes on to where it was going).
    void Terminate();
    bool Terminating() const;
    // The no-match end: terminate, no border, minimised.
    void EndMinimised() override;
    // The message loop shows the main window when it starts (false in automatic runs and for a
    // second copy).
    bool ShowMainForm() const { return showMainForm_; }

    common::ConfigBlock& Block() override { return regions_.Config; }
    common::ExecutableArea& Executables() { return regions_.Executables; }
    // Deciphers image slot n in place, once in a run; false when its blocks lie outside the area.
    bool DecipherImageSlot(int slot) {
        return common::DecipherImage(regions_.Config, regions_.Executables, slot, options_, decipherState_);
    }
    // The drive back-end of the run; null when the drive access could not be made.
    drives::UpdateBackend* Backend() override { return backend_.get(); }
    drives::DriveList* DriveList() override { return driveList_.get(); }
    drives::MatchingRules* Rules() override { return rules_.get(); }
    // The user's chosen line of the drive list, checked once; no drive without a list.
    drives::Selection SelectedDrive() const override;

    // The update of the Update command: its state is read by tests, the wizard and the
    // simulated machine's terminal.
    UpdateRun& Update() { return update_; }
    const UpdateRun& Update() const override { return update_; }

private:
    friend class StartUp;

    // The window's own parts of the start-up (app/start_up.cpp runs them; zerfin_main_startup.cpp).
    // Those that return false end the start-up.
    void DesignForm();
    void ApplyLanguage();
    bool CreateDriveAccess();
    bool ListDrives();

    // What an update and the wizard reach of the window (app/zerfin_main_events.cpp).
    ui::Form& DialogOwner() override { return *this; }
    StatusArea& Status() override { return status_; }
    MirroredControls Mirrored() override;
    void DisableUpdateButton() override;
    void ShowChosenRevision(const std::string& revision) override;
    void LockForUpdate(bool reportsProgress) override;
    void ShowDriveList(std::optional<int> line) override;
    void UnlockAfterUpdate() override;
    void ResetStatus() override;

    // The run's services, borrowed from its context under the names the window's files use.
    RunContext& context_;
    const common::Environment& environment_;
    common::EmbeddedRegions& regions_;
    std::vector<std::string> arguments_;
    common::FlashOptions& options_;
    common::DecipherState decipherState_;
    common::OSInfo& osInfo_;
    common::RunLog& runLog_;
    // The process exit code.
    std::int32_t& ErrorLevel;
    ui::AutoCloser closer_;
    MessagePresenter& messages_;
    StartUp startUp_;

    StatusArea status_;

    // Declared before the drive objects that share it, so that it outlives them.
    atapi::DriveAnswers driveAnswers_;
    std::unique_ptr<drives::UpdateBackend> backend_;
    std::unique_ptr<drives::MatchingRules> rules_;
    std::unique_ptr<drives::DriveList> driveList_;
    std::unique_ptr<app::DriveListView> driveListView_;
    UpdateRun update_;

    std::unique_ptr<os::NamedMutex> instanceMutex_;
    std::string applicationTitle_ = kApplicationTitle;
    bool showMainForm_ = true;
    bool powerPopupShown_ = false;
    bool destroying_ = false;
    // Last, so that it goes before everything it reads of the main window.
    std::unique_ptr<app::TMainVantor> wizard_;
};

}  // namespace app
