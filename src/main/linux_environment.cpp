/*
 * Connects a Linux machine to the program's common environment: the clock, files, storage and port
 * access (each real or replaced), and a factory for the port back-end's device manager. The
 * constructor builds its own SG_IO storage only when none is handed in, and owns it then.
 * UpdateInhibitor holds a login-manager inhibition between Begin and End and logs whether it got
 * one.
 */
#include "main/linux_environment.h"

#include "lowlevel/sysfs_channel_manager.h"
#include "os/local_time.h"
#include "os/posix/port_io_posix.h"
#include "os/posix/sgio_posix.h"

namespace linuxhost {

LinuxEnvironment::LinuxEnvironment(MachineRoots roots, os::posix::LoginManager* login, Replacements replacements)
    : roots_(std::move(roots)),
      system_(roots_.sysfs, roots_.devices, login, roots_.instanceScope, roots_.lockFolder),
      storage_(replacements.storage),
      clock_(replacements.clock != nullptr ? *replacements.clock : os::SystemClock()),
      files_(replacements.files != nullptr ? *replacements.files : os::SystemFiles()),
      portAccess_(replacements.portAccess != nullptr ? *replacements.portAccess : ownPortAccess_) {
    // The fallback storage uses the same sysfs and device roots as the system facts, and
    // ownStorage_ keeps it alive for this object's lifetime.
    if (storage_ == nullptr) {
        ownStorage_ = os::posix::MakeSgioStorage(roots_.sysfs, roots_.devices);
        storage_ = ownStorage_.get();
    }
}

LinuxEnvironment::~LinuxEnvironment() = default;

common::Environment LinuxEnvironment::Environment() {
    // The port access pointer may point to this object's own member, so the returned environment
    // should not outlive it.
    return common::Environment{
        .clock = clock_,
        .files = files_,
        .system = system_,
        .registry = registry_,
        .libraries = libraries_,
        .storage = *storage_,
        .aspi = os::SystemAspi(),
        .collation = os::SystemCollation(),
        .localDateTime = [] { return os::LocalDateTimeText(); },
        .bringFirstCopyForward = {},
        .portAccess = &portAccess_,
        // The port back-end's device manager: sysfs and the kernel's port list.
        .channelDeviceManager =
            [roots = lowlevel::SysfsRoots{roots_.sysfs, roots_.procfs}](std::function<void(const std::string&)> logLine)
            -> std::unique_ptr<os::ChannelDeviceManager> {
            return std::make_unique<lowlevel::SysfsChannelManager>(roots, std::move(logLine));
        },
    };
}

std::unique_ptr<os::PortIo> LinuxPortAccess::CreatePortAccess(std::string& failure) {
    auto ports = std::make_unique<os::posix::LinuxPortIo>();
    // The port object is returned whatever Refusal() reports, and the caller learns of the refusal
    // through `failure`.
    failure = ports->Refusal();
    return ports;
}

UpdateInhibitor::UpdateInhibitor(os::posix::LoginManager* login, std::string missingReason)
    : login_(login), missingReason_(std::move(missingReason)) {}

void UpdateInhibitor::Begin(const std::string& reason) {
    // A second Begin before End does nothing, so concurrent workers share one lock.
    if (begun_) return;
    begun_ = true;
    // Starts as the reason for having no login manager, so that reason is the one logged when
    // there is none. Inhibit may overwrite it.
    std::string failure = missingReason_;
    if (login_ != nullptr) held_ = login_->Inhibit(kWhat, kWho, reason.c_str(), failure);
    if (log_ != nullptr) log_->LogLine(held_ ? "INHIBIT=1" : "INHIBIT=0 " + failure);
}

void UpdateInhibitor::End() {
    // Dropping the handle releases the inhibition, and clearing begun_ lets the next Begin take a
    // new one.
    held_.reset();
    begun_ = false;
}

}  // namespace linuxhost
