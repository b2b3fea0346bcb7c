#pragma once
// Which of the program's messages reach the user, by run mode:
// - a message gated by silence is shown when the run is not silent (/S) or is unattended;
// - a message gated by web silence is shown in those cases and also whenever the web-silent mode
//   (editions 14 and 15) is off.

#include "common/flash_options.h"

namespace common {

enum class Gate { Always, Silence, WebSilence };

bool ShownUnder(Gate gate, const FlashOptions& options);

}  // namespace common
