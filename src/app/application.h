#pragma once
// The process entry's flow, whatever realises the windows: the application is titled "Zerfin",
// the main window is created and the whole start-up runs on it, its create event
// follows, the message loop runs (showing the main window unless the run hides it) until a
// terminate request, the main window is destroyed, and the run's exit code is returned.
// An exception escaping the start-up or an event is shown in the application's exception box (a
// start-up that threw ends the run without a main window); one escaping the message loop ends the run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "bootflash/boot_hand_off.h"
#include "common/config_block.h"
#include "common/environment.h"
#include "common/exit_codes.h"
#include "ui/backend.h"

namespace app {

class TZerfinMain;

// The exit code when the main window could not be created at all.
inline constexpr std::int32_t kNoWindowExitCode = common::exit_code::kFailure;

// One run of the program. It owns the run context and, while the run goes, the main window.
class Application {
public:
    // `regions` stays the program's for the run (images are deciphered in place); `arguments` is
    // the command line without the program name; `handOff` is the run's boot-time hand-off (unset:
    // none).
    Application(ui::Backend& backend, const common::Environment& environment, common::EmbeddedRegions& regions,
                std::vector<std::string> arguments, bootflash::HandOff handOff = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The whole run; returns the exit code.
    std::int32_t Run();

    // The main window while the run has one; null before it is made and when it could not be.
    TZerfinMain* Window() const { return window_.get(); }
    RunContext& Context() { return context_; }

private:
    // Writes the run's report when the command line asked for one; a refused file is told on
    // standard error, as the run log's is.
    void WriteReport(std::int32_t exitCode);

    ui::Backend& backend_;
    common::EmbeddedRegions& regions_;
    std::vector<std::string> arguments_;
    RunContext context_;
    // The report's file ("/REPORT"), taken from the command line before the run reads it, so that
    // a run refused before its command line is read still leaves its report.
    std::optional<std::string> reportPath_;
    std::vector<std::string> reportArguments_;
    std::unique_ptr<TZerfinMain> window_;
};

// A run from start to end: Application(...).Run().
std::int32_t RunApplication(ui::Backend& backend, const common::Environment& environment, common::EmbeddedRegions& regions,
                            std::vector<std::string> arguments, bootflash::HandOff handOff = {});

}  // namespace app
