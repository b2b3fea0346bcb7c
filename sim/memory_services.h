#pragma once
// The simulated machine's services, kept in memory. A service can be set to fail its start, as a
// driver that does not load would. The machine's report lists the services left at the end, so
// that a run can be seen to take back a service it added.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "os/services.h"

namespace sim {

class MemoryServices final : public os::Services {
public:
    bool Install(const os::ServiceConfig& config, std::uint32_t& error) override;
    bool Find(const std::string& name, os::ServiceConfig& config) override;
    bool Run(const std::string& name, std::uint32_t& error) override;
    bool Stop(const std::string& name, std::uint32_t& error) override;
    bool Remove(const std::string& name, std::uint32_t& error) override;
    bool Query(const std::string& name, os::ServiceState& state) override;

    // For scenarios and tests: a service as the machine has it before the program runs.
    bool Add(const os::ServiceConfig& config, os::ServiceState state);
    void SetStartFails(const std::string& name, bool fails);
    // Without administrator rights every change is refused with error 5.
    void SetAdministrator(bool administrator) { administrator_ = administrator; }
    // One "[service <name>]" section per service, in the order of their lower-case names, with
    // `start` (the start type) and `state` (`running` or `stopped`), each ending with an empty
    // line; "" when there is none.
    std::string ReportSections() const;

    static constexpr std::uint32_t kStartFailure = 1058;  // ERROR_SERVICE_DISABLED

private:
    struct Service {
        os::ServiceConfig config;
        os::ServiceState state = os::ServiceState::Stopped;
    };
    static std::string Key(const std::string& name);

    mutable std::mutex mutex_;
    std::map<std::string, Service> services_;
    std::set<std::string> startFails_;
    bool administrator_ = true;
};

}  // namespace sim
