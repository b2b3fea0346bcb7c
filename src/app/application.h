#pragma once
// The process entry's flow, whatever realises the windows: the application is titled "Zerfin",
// the main window is created (the whole start-up runs in its construction), its create event
// follows, the message loop runs (showing the main window unless the run hides it) until a
// terminate request, the main window is destroyed, and its ErrorLevel is the exit code.
// An exception escaping the start-up or an event is shown in the application's exception box;
// one escaping the message loop ends the run.

#include <cstdint>
#include <string>
#include <vector>

#include "common/config_block.h"
#include "common/environment.h"
#include "common/exit_codes.h"
#include "ui/backend.h"

namespace app {

// The exit code when the main window could not be created at all.
inline constexpr std::int32_t kNoWindowExitCode = common::exit_code::kFailure;

std::int32_t RunApplication(ui::Backend& backend, const common::Environment& environment, common::EmbeddedRegions& regions,
                            std::vector<std::string> arguments);

}  // namespace app
