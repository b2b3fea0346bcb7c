#pragma once
// The start-up of a run, which the main window's construction runs: the configuration block, the
// command line and the run log, the silent mode, the power and package checks, the drive access
// and the administrator check (the main window's drive-access steps), the drive list, the
// boot-time hand-off or the no-match report, the images and the notice before an update and, in
// automatic runs, the update itself. Every refusal on that road shows its message as the run
// mode allows, logs its code, sets the exit code and asks the message loop to end.

#include <cstdint>
#include <string_view>

#include "app/run_context.h"
#include "common/flash_options.h"
#include "common/message_rules.h"
#include "common/texts.h"

namespace app {

class TZerfinMain;

class StartUp {
public:
    StartUp(RunContext& context, TZerfinMain& window);

    // The whole start-up, in order; it stops at the first step that ends the run.
    void Run();

    // ---- Steps that the main window's drive-access steps take --------------------------------
    // A refusal of the start-up: its log code (when it has one to write here), and never the
    // success code.
    void RefuseRun(const char* logCode);
    void ReportDeviceInitFailed();
    // Edition 2 started by its run-once entry.
    bool WizardCheckRun() const;
    // No drive is reachable: the run's boot-time hand-off, and its outcome shown.
    void HandOffToBootTime();
    // No drive can be updated: the no-match report.
    void ReportNoMatch(std::string_view detectedDrivesText);

private:
    bool DecodeBlock();
    void SetInitialErrorLevel();
    bool ReadCommandLine();
    void ApplySilentMode();
    bool CheckPower();
    bool CheckFirmwarePresent();
    void InitializeDeviceManager();
    bool AdministratorCheck();
    void ReportAccessDenied();
    void ShowRefusal(common::Gate gate, common::TextId text);
    bool PrepareForUpdate();
    bool ShowNotice();
    void AutomaticStart();

    RunContext& context_;
    TZerfinMain& window_;
    common::FlashOptions& options_;
    std::int32_t& exitCode_;
};

}  // namespace app
