#pragma once
// The login manager of the system bus (systemd-logind), reached through libsystemd's sd-bus when
// the program is built with it. It keeps the machine from sleeping or shutting down while an
// update runs, and performs the restart or shutdown the program asks for. Machines without the
// bus or without logind (containers, other init systems) simply have none: the program goes on
// without it.

#include <memory>
#include <string>

namespace os::posix {

// A held inhibitor lock; destroying the object closes its descriptor, which releases the lock.
class Inhibition {
public:
    virtual ~Inhibition() = default;
};

class LoginManager {
public:
    virtual ~LoginManager() = default;

    // Takes a blocking inhibitor lock for `what` ("sleep:shutdown") in the name of `who` with
    // the reason `why`. Null when the manager refuses; `failure` then says why.
    virtual std::unique_ptr<Inhibition> Inhibit(const std::string& what, const std::string& who,
                                                const std::string& why, std::string& failure) = 0;

    // Asks for a restart or a shutdown of the machine. True when the manager accepted it.
    virtual bool Reboot() = 0;
    virtual bool PowerOff() = 0;
};

// True when the program was built with libsystemd.
bool LoginManagerBuiltIn();

// Connects to the login manager on the system bus. Null when the program was built without
// libsystemd or the bus cannot be reached; `failure` then says why.
std::unique_ptr<LoginManager> ConnectLoginManager(std::string& failure);

}  // namespace os::posix
