#pragma once
// The start-up's pre-flight rules that use the system facts: the power source and the
// administrator rights.

#include <cstdint>

#include "app/message_presenter.h"
#include "common/flash_options.h"
#include "common/os_info.h"
#include "common/run_log.h"
#include "os/system_info.h"

namespace app {

// The run is refused on battery power with a low or critical battery: exactly when the power
// status can be read, the AC line is offline (0) and the battery flag is exactly low (2) or
// critical (4). Any other flag (high, charging, no battery, unknown, combined bits) or a failed
// query lets the run go on.
bool PowerRefusesRun(os::SystemInfo& system);

// The start-up's power check, run only when CheckPower is on: when the power rule refuses the
// run, the warning box (caption "Warning", OK, gated by silence, closing itself with that caption
// in runs that close their messages) tells the user to use AC power, in English or Traditional
// Chinese (Japanese runs get the English text). True when the run ends here; the refusal goes to
// `log` ("POWER=0") before the box shows. The exit code is the caller's.
bool PowerCheckEndsRun(const common::FlashOptions& options, os::SystemInfo& system, MessagePresenter& messages,
                       common::RunLog* log = nullptr);

// The administrator rule (skipped when SkipAdminCheck is on): status is the last open error of
// the active drive access object; on the NT family a user outside the Administrators group makes
// it 5 (access denied); status 5 refuses the run. On Windows 95/98/ME only a drive that refused
// to open with error 5 refuses it.
bool AdministratorRefusesRun(const common::FlashOptions& options, std::uint32_t lastOpenError, common::OSInfo& osInfo);

}  // namespace app
