#include "main/linux_environment.h"

#include "app/zerfin_main.h"
#include "os/local_time.h"
#include "os/posix/sgio_posix.h"

namespace linuxhost {

LinuxEnvironment::LinuxEnvironment(MachineRoots roots, os::posix::LoginManager* login, Replacements replacements)
    : roots_(std::move(roots)),
      system_(roots_.sysfs, roots_.devices, login),
      storage_(replacements.storage),
      clock_(replacements.clock != nullptr ? *replacements.clock : os::SystemClock()),
      files_(replacements.files != nullptr ? *replacements.files : os::SystemFiles()) {
    if (storage_ == nullptr) {
        ownStorage_ = os::posix::MakeSgioStorage(roots_.sysfs, roots_.devices);
        storage_ = ownStorage_.get();
    }
}

LinuxEnvironment::~LinuxEnvironment() = default;

app::Environment LinuxEnvironment::Environment() {
    return app::Environment{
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
    };
}

UpdateInhibitor::UpdateInhibitor(ui::Backend& backend, os::posix::LoginManager* login, std::string missingReason)
    : ui::Form(backend, "TUpdateInhibitor", "UpdateInhibitor"),
      timer_(*this, "tmrInhibit", 200, true),
      login_(login),
      missingReason_(std::move(missingReason)) {
    timer_.OnTimer = [this] { Watch(); };
}

void UpdateInhibitor::Watch() {
    app::TZerfinMain* window = app::TZerfinMain::Instance();
    const bool running = window != nullptr && window->updateRunning;
    if (running == running_) return;
    running_ = running;
    if (!running) {
        held_.reset();
        return;
    }
    std::string failure = missingReason_;
    if (login_ != nullptr) held_ = login_->Inhibit(kWhat, kWho, kWhy, failure);
    window->LogLine(held_ ? "INHIBIT=1" : "INHIBIT=0 " + failure);
}

}  // namespace linuxhost
