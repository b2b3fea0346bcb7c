#pragma once
// Waits shared by the drive object and the flash worker.

namespace atapi {

// How long a drive may take to become ready again after a transfer, a reboot or a tray move.
inline constexpr double kReadyWaitSeconds = 60;

}  // namespace atapi
