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
//   app/zerfin_main_events.cpp        form events, callbacks, the power broadcast
//   app/zerfin_main_update.cpp     the update command (cmdUpdateClick)
//   app/zerfin_main_completion.cpp progress and the end of an update
// The drive back-end is one drives::UpdateBackend chosen at start-up (app/backend_factory.h); the
// drive list and the matching rules are drives::DriveList, shown by app::DriveListView, and
// drives::MatchingRules; the drive preparation is app::DrivePreparation.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_presenter.h"
#include "app/run_context.h"
#include "app/start_up.h"
#include "atapi/atapi_device.h"
#include "atapi/drive_answers.h"
#include "atapi/thread_parameter.h"
#include "common/config_block.h"
#include "common/config_decoder.h"
#include "common/environment.h"
#include "common/exit_codes.h"
#include "common/flash_options.h"
#include "common/image_store.h"
#include "common/os_info.h"
#include "common/run_log.h"
#include "common/texts.h"
#include "drives/drive_list.h"
#include "ui/auto_close.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/popup_notice.h"
#include "ui/timer.h"

namespace atapi {
class Parser;
}
namespace app {
class DriveListView;
class TMainVantor;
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
inline constexpr int kUpdateSlots = 16;
inline constexpr std::size_t kExternalProfileSize = 16384;

// A drive being updated: its own drive object and its image (the image store's bytes). The worker
// borrows both until its end event has run.
struct UpdateSlot {
    std::unique_ptr<atapi::AtapiDevice> device;
    std::span<const std::uint8_t> image;
    std::string newRevision;  // the image slot's NEW_FWn text, which the worker compares with
};

class TZerfinMain final : public ui::Form {
public:
    // The window on the run's `context`. `regions` stays the program's for the run (its images
    // are read, never changed); `arguments` is the command line without the program name.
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
    void cmdCloseClick();
    // The close box or Alt+F4 refused (the window's "Close" item is removed before an update).
    void FormCloseRefused();
    void cmdUpdateClick();
    void cboDrivesChange();
    void tmrTimer();
    // The answer to a power broadcast (WM_POWERBROADCAST): kBroadcastQueryDeny refuses it.
    std::uint32_t OnPowerBroadcast(std::uint32_t event);
    // The end event of a flash worker, on the user-interface thread.
    void OnUpdateThreadDone(const atapi::Parser& sender);

    // The progress (percent) and status text of the back-ends that report them. Any thread may
    // call them; their effect reaches the controls on the user-interface thread.
    void SetProgress(int percent);
    void SetStatusText(const std::string& text);
    // What the window hands an update to report through: SetProgress and SetStatusText.
    atapi::UpdateProgress& Progress() { return progress_; }

    // ---- For the drive list, the preparation, the wizard and the later steps -------------
    // Shows the borderless message form of the first OEM edition with `text`.
    void ShowWebMessage(const std::string& text);
    // Asks the message loop to end (the run goes on to where it was going).
    void Terminate();
    bool Terminating() const;
    // The no-match end: terminate, no border, minimised.
    void EndMinimised();
    // The message loop shows the main window when it starts (false in automatic runs and for a
    // second copy).
    bool ShowMainForm() const { return showMainForm_; }
    const std::string& ApplicationTitle() const { return applicationTitle_; }
    // The command line without the program name.
    const std::vector<std::string>& Arguments() const { return arguments_; }
    // The wizard of edition 2 once the first paint has shown it; null before and in other editions.
    app::TMainVantor* Wizard() { return wizard_.get(); }

    common::ConfigBlock& Block() { return regions_.Config; }
    common::ExecutableArea& Executables() { return regions_.Executables; }
    // The package's images, deciphered once each, off the user-interface thread where it can be.
    common::ImageStore& Images() { return images_; }
    // The drive back-end of the run; null when the drive access could not be made.
    drives::UpdateBackend* Backend() { return backend_.get(); }
    drives::DriveList* DriveList() { return driveList_.get(); }
    drives::MatchingRules* Rules() { return rules_.get(); }
    // The user's chosen line of the drive list, checked once; no drive without a list.
    drives::Selection SelectedDrive() const;

    // ---- State of an update (read by tests and the completion) ----------------------------
    std::int32_t drivesToUpdate = 0;
    std::int32_t runningWorkers = 0;
    bool updateRunning = false;
    bool powerCycleRequired = false;
    bool allSucceeded = false;
    bool updateDone = false;
    std::array<std::uint8_t, kExternalProfileSize> externalProfile{};
    std::int32_t externalProfileLength = 0;
    const UpdateSlot& Slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    // Workers started by the current update command.
    int WorkersStarted() const { return workersStarted_; }

private:
    friend class StartUp;

    // Short-hands for the run's services, for the window's own files.
    void LogLine(std::string_view text) { runLog_.LogLine(text); }
    common::Language UiLanguage() const { return common::LanguageOf(options_.Language); }

    // The window's own parts of the start-up (app/start_up.cpp runs them; zerfin_main_startup.cpp).
    // Those that return false end the start-up.
    void DesignForm();
    void ApplyLanguage();
    void ResetStatusArea();
    void InitializeDeviceManager();
    bool CreateDriveAccess();
    bool ListDrives();
    atapi::AtapiEnvironment DriveEnvironment();
    void CreateDriveList();

    // The update command (app/zerfin_main_update.cpp).
    bool ChooseAllDrives();
    bool ChooseFirstDrive();
    bool ChooseSelectedDrive();
    bool ConfirmKnownRevision(bool autoCloseConsent, bool& consent);
    void AddSlot(int driveSlot, bool logSteps);
    void TakeImage(UpdateSlot& slot, const common::ImageSlot& image, int slotNumber);
    void NoDriveChosen();
    bool StartDrive(int slot);
    bool PrepareDrive(UpdateSlot& slot, const atapi::DriveInfo& drive, const common::ImageSlot& image);
    void StartWorker(UpdateSlot& slot);
    void LoadExternalProfile();
    void LockWindowForUpdate();

    // The completion (app/zerfin_main_completion.cpp).
    void CompleteUpdate();
    void CollectOutcomes(std::string& failedDrives);
    void ReidentifyDrives();
    void UpdateSucceeded();
    void UpdateFailed(const std::string& failedDrives);
    void ResetStatus();
    void ShowSuccessMessage();
    void ShowRebootDialog(bool autoClose);
    void ShowRestartDialog();
    void RestartDeviceIfAsked();
    void WaitResponsive(double seconds);

    // The run's services, borrowed from its context under the names the window's files use.
    RunContext& context_;
    const common::Environment& environment_;
    common::EmbeddedRegions& regions_;
    std::vector<std::string> arguments_;
    common::FlashOptions& options_;
    common::ImageStore images_;
    common::OSInfo& osInfo_;
    common::RunLog& runLog_;
    // The process exit code.
    std::int32_t& ErrorLevel;
    ui::AutoCloser closer_;
    MessagePresenter& messages_;
    StartUp startUp_;

    // Posts the progress of a back-end that reports it to the window.
    class WindowProgress final : public atapi::UpdateProgress {
    public:
        explicit WindowProgress(TZerfinMain& window) : window_(window) {}
        void Percent(std::int32_t percent) override { window_.SetProgress(percent); }
        void Status(const std::string& text) override { window_.SetStatusText(text); }

    private:
        TZerfinMain& window_;
    };
    WindowProgress progress_{*this};

    // Declared before the drive objects that share it, so that it outlives them.
    atapi::DriveAnswers driveAnswers_;
    std::unique_ptr<drives::UpdateBackend> backend_;
    std::unique_ptr<drives::MatchingRules> rules_;
    std::unique_ptr<drives::DriveList> driveList_;
    std::unique_ptr<app::DriveListView> driveListView_;
    std::array<UpdateSlot, kUpdateSlots> slots_;
    atapi::_STRUCT_THREAD_PARAMETER parameter_{};

    std::unique_ptr<os::NamedMutex> instanceMutex_;
    std::string applicationTitle_ = kApplicationTitle;
    bool showMainForm_ = true;
    bool endAfterUpdate_ = false;  // a second copy whose update was running: it ends after the completion
    bool powerPopupShown_ = false;
    bool startingWorkers_ = false;
    bool destroying_ = false;
    bool choiceSetExitCode_ = false;  // choosing the drives turned one away with an exit code
    int workersStarted_ = 0;
    // Last, so that it goes before everything it reads of the main window.
    std::unique_ptr<app::TMainVantor> wizard_;
};

}  // namespace app
