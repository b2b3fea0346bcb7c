#pragma once
// TMainVantor, the wizard of the first OEM edition. The main window stays hidden and the wizard
// drives it: it mirrors the main window's drive list and revision labels, starts the update
// through the main window's Update command, follows its progress bar until the update is done,
// registers the program to run once more at the next start of Windows and, on that run, checks
// that the drive reports the revision it was given.
//
// Pages: welcome, select, updating, complete (with the shut-down), verifying, result.

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace drives {
class DriveList;
}

namespace app {

class UpdateRun;

inline constexpr const char* kVantorCheckArgument = "/VANTORCHECK";
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* kRunOnceValue = "VantorFWUpdate";

enum class WizardPage : std::uint8_t { None = 0, Welcome = 1, Select = 2, Updating = 3, Complete = 4, Verifying = 5, Result = 6 };

// The outcome of the verification after the restart.
enum class CheckResult : std::uint8_t {
    Mismatch = 0,    // the drive reports another revision
    Verified = 1,    // the drive reports the expected revision
    NoSuchLine = 2,  // the drive line no longer exists
};

// The main-window controls the wizard mirrors.
struct MirroredControls {
    ui::ComboBox& cboDrives;
    const ui::Label& lblOldFW;
    const ui::Label& lblNewFW;
    const ui::Button& cmdUpdate;
    const ui::ProgressBar& pbar;
};

// What the wizard drives of the hidden main window: its drive list, revision labels, Update
// button and progress bar, which it mirrors, the window's selection, Update and Close commands,
// the drive list's model and the state of the update. The main window implements it.
class WizardHost {
public:
    // The main window itself: the wizard's owner, whose caption it takes.
    virtual ui::Form& DialogOwner() = 0;
    virtual MirroredControls Mirrored() = 0;
    virtual void cboDrivesChange() = 0;
    virtual void cmdUpdateClick() = 0;
    virtual void cmdCloseClick() = 0;
    virtual drives::DriveList* DriveList() = 0;
    virtual const UpdateRun& Update() const = 0;

protected:
    ~WizardHost() = default;
};

class TMainVantor final : public ui::Form {
public:
    // `main` is the hidden main window the wizard drives, on the run's `context`; `arguments` the
    // command line without the program's name.
    TMainVantor(ui::Backend& backend, RunContext& context, WizardHost& main, std::vector<std::string> arguments);
    ~TMainVantor() override;

    ui::Panel panLogo;
    ui::Image imgLogo1;
    ui::Image imgLogo2;
    ui::Image imgLogo3;
    ui::Label lblMessage;
    ui::Label lblVersion;
    ui::Label lblOldFW;
    ui::Label lblNewFW;
    ui::Image imgRedx;
    ui::Image imgCheck;
    ui::ComboBox cboDrives;
    ui::ProgressBar pbar;
    ui::Memo memShowMsg;
    ui::Button btnBack;
    ui::Button btnNext;
    ui::Button btnCancel;
    ui::Timer tmrT1;

    // The current page (WizardPage as its number).
    std::uint8_t page = 0;
    // The verification run: the drive-list line to check and the revision it should report.
    std::int32_t checkIndex = -1;
    std::string checkRevision;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void cboDrivesChange();
    void tmrT1Timer();

    void ShowWelcomePage();
    void ShowSelectPage();
    void ShowUpdatingPage();
    void ShowCompletePage();
    void ShowVerifyPage();
    void ShowResultPage(CheckResult result);
    void RefreshRevisions();
    // Registers the program with the line and revision to check at the next start of Windows.
    // False when the key cannot be created or the value not written.
    bool WriteRunOnceEntry();

private:
    void LayOut(WizardPage newPage, const std::string& text, int left, int top);
    void SetButton(ui::Button& button, bool visible, bool enabled, const std::string& caption = {});
    bool AskYesNo(const std::string& text);
    void Reboot();

    RunContext& context_;
    WizardHost& main_;
    std::vector<std::string> arguments_;
    std::string reportedRevision_;  // what the checked drive reports
    bool destroyed_ = false;
};

}  // namespace app
