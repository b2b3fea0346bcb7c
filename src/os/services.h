#pragma once
// The service control manager: the kernel drivers the program installs as services (the drive
// vendor's flash driver, the port-I/O driver). The Win32 implementation uses advapi32; the
// simulated machine keeps the services in memory.

#include <cstdint>
#include <string>

namespace os {

enum class ServiceState : std::uint8_t { Stopped, Running };

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string binaryPath;            // as stored, e.g. "System32\Drivers\x.sys"
    std::uint32_t serviceType = 0;     // SERVICE_KERNEL_DRIVER 1, SERVICE_FILE_SYSTEM_DRIVER 2, ...
    std::uint32_t startType = 0;       // SERVICE_BOOT_START 0 ... SERVICE_DEMAND_START 3
    std::uint32_t errorControl = 0;    // SERVICE_ERROR_IGNORE 0, ...
};

class Services {
public:
    virtual ~Services() = default;

    // Creates a service. False, with the system's error code, when it exists already (1073,
    // ERROR_SERVICE_EXISTS), when the caller lacks the rights (5), or on any other failure.
    virtual bool Install(const ServiceConfig& config, std::uint32_t& error) = 0;

    // True when a service of that name exists; `config` is filled then.
    virtual bool Find(const std::string& name, ServiceConfig& config) = 0;

    // Starts a stopped service. False with the error code when it does not exist (1060), is
    // running already (1056), or fails to start.
    virtual bool Run(const std::string& name, std::uint32_t& error) = 0;

    // Sends the stop control. False with the error code when it does not exist or is not
    // running (1062).
    virtual bool Stop(const std::string& name, std::uint32_t& error) = 0;

    // Marks the service for deletion (gone at once when stopped). False with the error code when
    // it does not exist.
    virtual bool Remove(const std::string& name, std::uint32_t& error) = 0;

    // The service's state; false when it does not exist.
    virtual bool Query(const std::string& name, ServiceState& state) = 0;
};

// The service control manager of the running Windows (advapi32). Windows builds only.
Services& SystemServices();

inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceNotActive = 1062;
inline constexpr std::uint32_t kErrorServiceExists = 1073;

}  // namespace os
