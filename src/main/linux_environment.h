#pragma once
// The program's environment on a real Linux machine: the system clock and files, the SG_IO
// storage stack over the optical drives that sysfs lists, the system facts of os/posix (power
// supply, the pass-through right as the administrator rule), no registry, no ASPI, the fixed
// collation, and for the port back-end the kernel's port permissions and a device manager over
// sysfs and the kernel's port list. The sysfs, device and procfs roots are parameters so that
// tests lay out machines of their own; the storage stack and the port access can be replaced (a
// test hands in the simulated machine's drives and port bus).

#include <memory>
#include <string>

#include "common/environment.h"
#include "common/run_log.h"
#include "os/posix/login_manager.h"
#include "os/posix/system_info_posix.h"
#include "os/update_guard.h"

namespace linuxhost {

struct MachineRoots {
    std::string sysfs = "/sys";
    std::string devices = "/dev";
    std::string procfs = "/proc";
    // Before the name of the program's single-instance lock; empty on a real machine. Runs of the
    // program side by side in one test process tree each give their own.
    std::string instanceScope;
    // The folder of the single-instance lock files; empty: the process's own place ("/run/zerfin"
    // for root, os/posix/instance_lock.h).
    std::string lockFolder;
};

// Parts of the machine a test puts in place of the real ones; null keeps the real one.
struct Replacements {
    os::StorageSystem* storage = nullptr;
    os::Clock* clock = nullptr;
    os::Files* files = nullptr;
    common::PortAccessService* portAccess = nullptr;
};

// The port back-end's port access on Linux: the kernel's port permissions, which only root (or
// a process holding CAP_SYS_RAWIO) gets.
class LinuxPortAccess final : public common::PortAccessService {
public:
    std::unique_ptr<os::PortIo> CreatePortAccess(std::string& failure) override;
};

class LinuxEnvironment {
public:
    // `login` may be null (no login manager).
    LinuxEnvironment(MachineRoots roots, os::posix::LoginManager* login, Replacements replacements = {});
    ~LinuxEnvironment();

    common::Environment Environment();

private:
    MachineRoots roots_;
    os::posix::PosixSystem system_;
    os::posix::PosixLibraries libraries_;
    os::posix::NoRegistry registry_;
    std::unique_ptr<os::StorageSystem> ownStorage_;
    os::StorageSystem* storage_;
    os::Clock& clock_;
    os::Files& files_;
    LinuxPortAccess ownPortAccess_;
    common::PortAccessService& portAccess_;
};

// Keeps the machine from sleeping or shutting down while firmware is written: an inhibitor lock
// of the login manager ("sleep:shutdown", "Drive firmware update in progress."), taken when the
// first flash worker starts and released when the last one has ended (the program's update guard).
// Without a login manager, or when it refuses, the update goes on unprotected and the run log says
// so.
class UpdateInhibitor final : public os::UpdateGuard {
public:
    static constexpr const char* kWhat = "sleep:shutdown";
    static constexpr const char* kWho = "zerfin";

    // `login` may be null; `missingReason` says then why there is none.
    UpdateInhibitor(os::posix::LoginManager* login, std::string missingReason);

    // The run log that hears whether the lock was taken ("INHIBIT=1", or "INHIBIT=0" and why).
    void LogTo(common::RunLog& log) { log_ = &log; }

    void Begin(const std::string& reason) override;
    void End() override;
    bool Held() const { return held_ != nullptr; }

private:
    os::posix::LoginManager* login_;
    std::string missingReason_;
    std::unique_ptr<os::posix::Inhibition> held_;
    common::RunLog* log_ = nullptr;
    bool begun_ = false;
};

}  // namespace linuxhost
