#pragma once
// Keeping the machine up while drive firmware is written. Since Windows Vista a refused suspend
// query is no longer honoured, so the program also takes a system power request (system
// required, with a reason the user can read in the power report) and blocks shutdown on its
// main window with the same reason, for as long as any flash worker runs.

#include <string>

namespace os {

inline constexpr const char* kUpdateGuardReason = "Drive firmware update in progress.";

class UpdateGuard {
public:
    virtual ~UpdateGuard() = default;

    // Takes the power request and the shutdown block with `reason`. Either may be unavailable
    // (older systems, no main window yet); what the system grants is held until End. A second
    // Begin while held changes nothing.
    virtual void Begin(const std::string& reason) = 0;
    // Releases what Begin took; nothing when nothing is held.
    virtual void End() = 0;
};

}  // namespace os
