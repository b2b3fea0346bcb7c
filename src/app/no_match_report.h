#pragma once
// What the start-up does when no drive of the back-end can be updated: log "NM=1", tell the user
// by edition (the "No supported drive detected." dialog, a message naming the supported model
// and the drives found, the web message, or nothing), set the exit code of the editions that
// have one, and end the run with the main window minimised and without border. The report decides;
// the run's services it is handed do the showing and the ending.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/flash_options.h"
#include "common/message_rules.h"
#include "drives/no_match_report.h"
#include "ui/backend.h"

namespace app {

struct NoMatchReport {
    const common::FlashOptions& options;
    std::string modelText;  // ConfigBlock::ModelText
    std::function<void(std::string_view line)> logLine;
    // Sets the run's exit code.
    std::function<void(std::int32_t code)> setExitCode;
    // TZerfinMain::ShowWebMessage: the silent-message form of the first OEM edition.
    std::function<void(const std::string&)> showWebMessage;
    // Shows the "No supported drive detected." dialog over the main window, modally, in the
    // language of the option value; the window owns its forms, the report only asks for it.
    std::function<void(int language)> showNoSupportedDriveDialog;
    // Arms the automatic closing with `caption`, when the run closes its messages by itself.
    std::function<void(const std::string& caption)> armAutoClose;
    // Shows the box over the main window when `gate` lets it through, arming nothing more.
    std::function<void(common::Gate gate, const ui::MessageBoxRequest& request)> showMessage;
    // Ends the run with the main window minimised and without border.
    std::function<void()> endMinimised;

    void Run(std::string_view detectedDrivesText);
};

}  // namespace app
