// The service control manager (advapi32): the kernel drivers the program installs as services.
#include <windows.h>

#include "os/services.h"

namespace os {
namespace {

// A service-control-manager handle closed when it goes.
class ScHandle {
public:
    explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ScHandle() {
        if (handle_ != nullptr) CloseServiceHandle(handle_);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

class Win32Services final : public Services {
public:
    bool Install(const ServiceConfig& config, std::uint32_t& error) override {
        ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return error = GetLastError(), false;
        ScHandle service(CreateServiceA(manager.get(), config.name.c_str(), config.displayName.c_str(),
                                        SERVICE_ALL_ACCESS, config.serviceType, config.startType, config.errorControl,
                                        config.binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!service) return error = GetLastError(), false;
        return true;
    }

    bool Find(const std::string& name, ServiceConfig& config) override {
        ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return false;
        ScHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
        if (!service) return false;
        DWORD needed = 0;
        QueryServiceConfigA(service.get(), nullptr, 0, &needed);
        std::string buffer(needed + sizeof(QUERY_SERVICE_CONFIGA), '\0');
        auto* query = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (!QueryServiceConfigA(service.get(), query, static_cast<DWORD>(buffer.size()), &needed)) return false;
        config.name = name;
        config.displayName = query->lpDisplayName != nullptr ? query->lpDisplayName : "";
        config.binaryPath = query->lpBinaryPathName != nullptr ? query->lpBinaryPathName : "";
        config.serviceType = query->dwServiceType;
        config.startType = query->dwStartType;
        config.errorControl = query->dwErrorControl;
        return true;
    }

    bool Run(const std::string& name, std::uint32_t& error) override {
        return WithService(name, SERVICE_START, error,
                           [](SC_HANDLE service) { return StartServiceA(service, 0, nullptr) != FALSE; });
    }

    bool Stop(const std::string& name, std::uint32_t& error) override {
        return WithService(name, SERVICE_STOP, error, [](SC_HANDLE service) {
            SERVICE_STATUS status{};
            return ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
        });
    }

    bool Remove(const std::string& name, std::uint32_t& error) override {
        return WithService(name, DELETE, error, [](SC_HANDLE service) { return DeleteService(service) != FALSE; });
    }

    bool Query(const std::string& name, ServiceState& state) override {
        std::uint32_t error = 0;
        SERVICE_STATUS status{};
        const bool ok = WithService(name, SERVICE_QUERY_STATUS, error, [&status](SC_HANDLE service) {
            return QueryServiceStatus(service, &status) != FALSE;
        });
        if (!ok) return false;
        state = status.dwCurrentState == SERVICE_RUNNING ? ServiceState::Running : ServiceState::Stopped;
        return true;
    }

private:
    template <typename Action>
    bool WithService(const std::string& name, DWORD access, std::uint32_t& error, Action action) {
        ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return error = GetLastError(), false;
        ScHandle service(OpenServiceA(manager.get(), name.c_str(), access));
        if (!service) return error = GetLastError(), false;
        if (!action(service.get())) return error = GetLastError(), false;
        return true;
    }
};

}  // namespace

Services& SystemServices() {
    static Win32Services services;
    return services;
}

}  // namespace os
