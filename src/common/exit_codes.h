#pragma once
// The process exit codes. Installers and OEM scripts read them, so each value is fixed; the
// editions pick among them (common/editions.h).

#include <cstdint>

namespace common::exit_code {

inline constexpr std::int32_t kSuccess = 0;
// The run could not do its work: a refused configuration block, a package without firmware, no
// main window, and in the web-silent editions a failed update or boot-time hand-off.
inline constexpr std::int32_t kFailure = 1;
inline constexpr std::int32_t kWebNoMatchingDrive = 2;  // also: the drive already has this firmware
inline constexpr std::int32_t kWebStart = 3;            // the web-silent editions' value until the run decides
inline constexpr std::int32_t kNoMatchingDrive = 258;
// Not done: a failed update or drive access, and the starting value of the editions that report
// a restart; also the value Windows uses for "still active", kept because callers rely on it.
inline constexpr std::int32_t kNotDone = 259;
inline constexpr std::int32_t kInstallerDiscPresent = 359;
inline constexpr std::int32_t kInstallerTrayOpen = 459;
inline constexpr std::int32_t kAlreadyUpToDate = 1638;  // the drive has the same or newer firmware
inline constexpr std::int32_t kRestartRequired = 3010;
// A check-only run ("/CHECK") found a drive that an update would write. Below 256, so that it
// arrives whole where the system hands exit codes over mod 256, and apart from every value above
// and their remainders (2, 3, 102, 103, 194, 203).
inline constexpr std::int32_t kWouldUpdate = 100;

}  // namespace common::exit_code
