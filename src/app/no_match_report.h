#pragma once
// What the start-up does when no drive of the back-end can be updated: log "NM=1", tell the user
// by edition (the "No supported drive detected." dialog, a message naming the supported model
// and the drives found, the web message, or nothing), set the exit code of the editions that
// have one, and end the run with the main window minimised and without border.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/flash_options.h"
#include "common/message_rules.h"
#include "common/run_log.h"
#include "drives/no_match_report.h"
#include "ui/form.h"

namespace app {

struct NoMatchReport {
    const common::FlashOptions& options;
    std::string modelText;  // ConfigBlock::ModelText
    common::RunLog& log;
    common::MessagePresenter& messages;
    ui::Form& mainWindow;
    std::int32_t& errorLevel;
    // TZerfinMain::ShowWebMessage: the silent-message form of the first OEM edition.
    std::function<void(const std::string&)> showWebMessage;
    // Shows the "No supported drive detected." dialog over the main window, modally, in the
    // language of the option value; the window owns its forms, the report only asks for it.
    std::function<void(int language)> showNoSupportedDriveDialog;

    void Run(std::string_view detectedDrivesText);
};

}  // namespace app
