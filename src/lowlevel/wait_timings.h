#pragma once
// The waits and pauses of the kernel-driver and port-level back-ends, in one place. Every wait
// runs on the injected clock.

#include <cstdint>

namespace lowlevel {

// The kernel driver's probe of a device position: the pause between two tries.
inline constexpr std::uint32_t kProbePauseMs = 3;

// The port engine: the command time-out of an update, the unit's readiness before it, and the
// pause between two readiness polls.
inline constexpr double kUpdateCommandTimeout = 1.0;
inline constexpr double kUnitReadySeconds = 2.0;
inline constexpr std::uint32_t kUnitReadyPauseMilliseconds = 300;
// The time the system takes to start re-enumerating the controllers before the program goes on.
inline constexpr double kReenumerationWaitSeconds = 3.0;
// How long the controller may take to report ready in flash mode.
inline constexpr double kControllerReadySeconds = 3.0;
// Between two status reads of the serial flash chip.
inline constexpr std::uint32_t kStatusPollMilliseconds = 1;
// How long a status wait of the serial flash chip lasts, and the longer one after a chip erase,
// which takes seconds on the slower parts.
inline constexpr double kStatusWaitSeconds = 3.0;
inline constexpr double kChipEraseWaitSeconds = 60.0;

// The drive takes a while to come back from flash mode before it answers its INQUIRY again.
inline constexpr double kRedetectPauseSeconds = 5.0;

}  // namespace lowlevel
