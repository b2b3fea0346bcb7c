#pragma once
// The final state of a simulated drive as report lines: identity, revision, the SHA-256 of its
// flash, counts of commands by operation code, whether it rebooted, and what the post-flash
// commands left behind. Written as an INI section so that tests and scripts can read it back.

#include <string>

#include "sim/mtk_drive.h"

namespace sim {

// "[drive E]" and its "key = value" lines, ending with an empty line.
std::string DriveReportSection(char letter, const MtkDrive& drive);

}  // namespace sim
