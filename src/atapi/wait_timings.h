#pragma once
// The waits and pauses of the drive object, the flash worker, the drive checks and the update
// flow around them, in one place. Every wait runs on the injected clock (atapi::HiTimer).

#include <cstdint>

namespace atapi {

// How long a drive may take to become ready again after a transfer, a reboot or a tray move.
inline constexpr double kReadyWaitSeconds = 60;

// The worker's pause before its first command, so that the window shows the updating state.
inline constexpr double kStartWaitSeconds = 2.0;

// Between two readiness polls of a drive that reports itself busy.
inline constexpr std::uint32_t kBusyPauseMilliseconds = 300;

// Reopening the drive after the tagged download: attempts, and the pause before each.
inline constexpr int kReopenAttempts = 6;
inline constexpr double kReopenPauseSeconds = 5.0;

// After the tagged download and after a plain transfer, before the worker goes on.
inline constexpr double kAfterTaggedSeconds = 9.0;
inline constexpr double kAfterTransferSeconds = 1.0;
// How long the worker watches for the tray to open after it asked for it.
inline constexpr double kTrayOpenSeconds = 5.0;

// How long the post-flash handshake accepts a drive that still reports itself busy.
inline constexpr double kHandshakeBusySeconds = 60;

// The strap latch's settling time before the strap byte is read again.
inline constexpr double kStrapSettleMs = 250;

// The drive preparation: readiness after the tray went out, and the pause after a tray move.
inline constexpr double kReadySeconds = 120;
inline constexpr double kTrayOutPauseSeconds = 3.5;

// The completion's readiness wait before a drive is identified again.
inline constexpr double kReidentifyReadySeconds = 30;

}  // namespace atapi
