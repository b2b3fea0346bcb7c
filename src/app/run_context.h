#pragma once
// What one run of the program shares between the main window, the start-up, the drive
// preparation, the wizard and the boot-time hand-off: the options, the run log, the message
// presenter, the environment of seams, the operating-system facts, the exit code and the request
// to end the run. The application owns it for the whole run; everybody else borrows it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/message_presenter.h"
#include "app/run_report.h"
#include "bootflash/boot_hand_off.h"
#include "common/editions.h"
#include "common/environment.h"
#include "common/exit_codes.h"
#include "common/flash_options.h"
#include "common/os_info.h"
#include "common/run_log.h"
#include "common/texts.h"
#include "drives/flash_backup_record.h"
#include "ui/auto_close.h"
#include "ui/backend.h"
#include "ui/form.h"

namespace app {

class RunContext {
public:
    // `handOff` leaves the update to the next boot when no drive is reachable; unset where the
    // run has no boot-time hand-off.
    RunContext(ui::Backend& backend, const common::Environment& environment, bootflash::HandOff handOff = {});
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    const common::Environment& Env() const { return environment_; }
    common::FlashOptions& Options() { return options_; }
    const common::FlashOptions& Options() const { return options_; }
    // The language of the option value and the edition of the configuration block.
    common::Language UiLanguage() const { return common::LanguageOf(options_.Language); }
    const common::Edition& Edition() const { return common::EditionOf(options_.Edition); }
    common::OSInfo& OsInfo() { return osInfo_; }
    common::RunLog& Log() { return runLog_; }
    void LogLine(std::string_view text) { runLog_.LogLine(text); }

    // The messages of the run, shown over the main window and closed by its timer; the window
    // sets them up as it is made.
    MessagePresenter& PresentMessages(ui::Form& owner, ui::AutoCloser& closer);
    MessagePresenter& Messages() { return *messages_; }

    // The process exit code.
    std::int32_t& ExitCode() { return exitCode_; }
    std::int32_t ExitCode() const { return exitCode_; }

    // Asks the message loop to end (the run goes on to where it was going).
    void Terminate() { backend_.Terminate(); }
    bool Terminating() const { return backend_.Terminated(); }

    // Null where the run has no boot-time hand-off.
    const bootflash::HandOff& BootTimeHandOff() const { return handOff_; }

    // The firmware backups this run made or tried to make, one per drive, in order.
    std::vector<drives::BackupResult>& Backups() { return backups_; }
    const std::vector<drives::BackupResult>& Backups() const { return backups_; }
    // The record of the run that "/REPORT" writes; kept in every run, written only when asked for.
    RunReport& Report() { return report_; }

private:
    ui::Backend& backend_;
    common::Environment environment_;
    common::FlashOptions options_;
    common::OSInfo osInfo_;
    common::RunLog runLog_;
    std::optional<MessagePresenter> messages_;
    std::int32_t exitCode_ = common::exit_code::kSuccess;
    bootflash::HandOff handOff_;
    std::vector<drives::BackupResult> backups_;
    RunReport report_;
};

}  // namespace app
