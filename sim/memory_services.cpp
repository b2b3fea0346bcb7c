/*
 * Keeps the simulated machine's services in a map keyed by lower-cased name, so lookups, installs
 * and removals ignore case while each config keeps the name as given. Each public call holds the
 * one mutex for its whole body. Calls that fail return false and, where they take one, set the
 * error out-parameter. Install, Stop and Remove are refused while administrator rights are off,
 * and Run consults the set of names marked to fail their start. Add seeds a service in any state
 * without the rights check.
 */
#include "sim/memory_services.h"

#include <cctype>

namespace sim {

namespace {
constexpr std::uint32_t kAccessDenied = 5;
}

// Lower-cases byte by byte through unsigned char, so bytes above 0x7F never reach tolower as
// negative values; "ZntPort" and "zntport" give the same key.
std::string MemoryServices::Key(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool MemoryServices::Install(const os::ServiceConfig& config, std::uint32_t& error) {
    std::lock_guard lock(mutex_);
    if (!administrator_) return error = kAccessDenied, false;
    // emplace leaves an existing entry untouched, so a second install of the same name in any case
    // fails and keeps the first config and state.
    if (!services_.emplace(Key(config.name), Service{config}).second) return error = os::kErrorServiceExists, false;
    return true;
}

bool MemoryServices::Find(const std::string& name, os::ServiceConfig& config) {
    std::lock_guard lock(mutex_);
    const auto found = services_.find(Key(name));
    if (found == services_.end()) return false;
    config = found->second.config;
    return true;
}

bool MemoryServices::Run(const std::string& name, std::uint32_t& error) {
    std::lock_guard lock(mutex_);
    const auto found = services_.find(Key(name));
    if (found == services_.end()) return error = os::kErrorServiceDoesNotExist, false;
    if (found->second.state == os::ServiceState::Running) return error = os::kErrorServiceAlreadyRunning, false;
    // The fail mark is checked only after existence and state, so a missing or running service
    // reports those errors first; a failed start leaves the state unchanged.
    if (startFails_.count(Key(name))) return error = kStartFailure, false;
    found->second.state = os::ServiceState::Running;
    return true;
}

bool MemoryServices::Stop(const std::string& name, std::uint32_t& error) {
    std::lock_guard lock(mutex_);
    if (!administrator_) return error = kAccessDenied, false;
    const auto found = services_.find(Key(name));
    if (found == services_.end()) return error = os::kErrorServiceDoesNotExist, false;
    if (found->second.state != os::ServiceState::Running) return error = os::kErrorServiceNotActive, false;
    found->second.state = os::ServiceState::Stopped;
    return true;
}

bool MemoryServices::Remove(const std::string& name, std::uint32_t& error) {
    std::lock_guard lock(mutex_);
    if (!administrator_) return error = kAccessDenied, false;
    if (services_.erase(Key(name)) == 0) return error = os::kErrorServiceDoesNotExist, false;
    return true;
}

bool MemoryServices::Query(const std::string& name, os::ServiceState& state) {
    std::lock_guard lock(mutex_);
    const auto found = services_.find(Key(name));
    if (found == services_.end()) return false;
    state = found->second.state;
    return true;
}

bool MemoryServices::Add(const os::ServiceConfig& config, os::ServiceState state) {
    std::lock_guard lock(mutex_);
    return services_.emplace(Key(config.name), Service{config, state}).second;
}

void MemoryServices::SetStartFails(const std::string& name, bool fails) {
    std::lock_guard lock(mutex_);
    if (fails)
        startFails_.insert(Key(name));
    else
        startFails_.erase(Key(name));
}

// Sections come out in key order, that is sorted by lower-case name, and any state other than
// running prints as stopped.
std::string MemoryServices::ReportSections() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [key, service] : services_) {
        text += "[service " + service.config.name + "]\nstart = " + std::to_string(service.config.startType) +
                "\nstate = " + (service.state == os::ServiceState::Running ? "running" : "stopped") + "\n\n";
    }
    return text;
}

}  // namespace sim
