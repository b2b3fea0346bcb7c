// The service control manager (advapi32): the kernel drivers the program installs as services.
#include <windows.h>

#include <vector>

#include "os/services.h"
#include "os/win32/utf.h"

namespace os {
namespace {

// A service-control-manager handle closed when it goes.
class ScHandle {
public:
    // Takes ownership; a null handle from a failed open is allowed and is never closed.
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
        // Creating a service needs full access to the manager; the other operations connect with
        // the least access they need.
        ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        // Comma expression: stores the system error in `error`, then returns false.
        if (!manager) return error = GetLastError(), false;
        // The handle is only checked and then closed; the service is created but not started, with
        // no load order group, dependencies or account.
        ScHandle service(CreateServiceW(manager.get(), win32::Widen(config.name).c_str(),
                                        win32::Widen(config.displayName).c_str(), SERVICE_ALL_ACCESS, config.serviceType,
                                        config.startType, config.errorControl, win32::Widen(config.binaryPath).c_str(),
                                        nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!service) return error = GetLastError(), false;
        return true;
    }

    bool Find(const std::string& name, ServiceConfig& config) override {
        ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return false;
        ScHandle service(OpenServiceW(manager.get(), win32::Widen(name).c_str(), SERVICE_QUERY_CONFIG));
        if (!service) return false;
        // The configuration never exceeds 8 KiB; one call with a buffer of that size, aligned for
        // the record, avoids the size query (which not every implementation answers).
        DWORD needed = 0;
        // A buffer of uint64 makes the record cast over it 8-byte aligned; the strings the record
        // points to lie in the same buffer, so they are copied out before it goes.
        std::vector<std::uint64_t> buffer(8192 / sizeof(std::uint64_t));
        auto* query = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (!QueryServiceConfigW(service.get(), query, 8192, &needed)) return false;
        config.name = name;
        // A null string pointer becomes empty text.
        config.displayName = query->lpDisplayName != nullptr ? win32::Narrow(query->lpDisplayName) : "";
        config.binaryPath = query->lpBinaryPathName != nullptr ? win32::Narrow(query->lpBinaryPathName) : "";
        config.serviceType = query->dwServiceType;
        config.startType = query->dwStartType;
        config.errorControl = query->dwErrorControl;
        return true;
    }

    bool Run(const std::string& name, std::uint32_t& error) override {
        return WithService(name, SERVICE_START, error,
                           [](SC_HANDLE service) { return StartServiceW(service, 0, nullptr) != FALSE; });
    }

    bool Stop(const std::string& name, std::uint32_t& error) override {
        return WithService(name, SERVICE_STOP, error, [](SC_HANDLE service) {
            SERVICE_STATUS status{};
            // Succeeds once the stop request is accepted; it does not wait for the service to
            // reach the stopped state.
            return ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
        });
    }

    bool Remove(const std::string& name, std::uint32_t& error) override {
        return WithService(name, DELETE, error, [](SC_HANDLE service) { return DeleteService(service) != FALSE; });
    }

    bool Query(const std::string& name, ServiceState& state) override {
        // The error code WithService leaves is discarded; Query reports only success or failure.
        std::uint32_t error = 0;
        SERVICE_STATUS status{};
        const bool ok = WithService(name, SERVICE_QUERY_STATUS, error, [&status](SC_HANDLE service) {
            return QueryServiceStatus(service, &status) != FALSE;
        });
        if (!ok) return false;
        // Only SERVICE_RUNNING counts as running; pending and paused states all report Stopped.
        state = status.dwCurrentState == SERVICE_RUNNING ? ServiceState::Running : ServiceState::Stopped;
        return true;
    }

private:
    // Shared path of Run, Stop, Remove and Query: connect to the manager, open the service with
    // just `access`, run `action`, and on any failed step put GetLastError in `error` and return
    // false. Both handles close on return in every case; a deleted service goes away once its last
    // handle is closed.
    template <typename Action>
    bool WithService(const std::string& name, DWORD access, std::uint32_t& error, Action action) {
        ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return error = GetLastError(), false;
        ScHandle service(OpenServiceW(manager.get(), win32::Widen(name).c_str(), access));
        if (!service) return error = GetLastError(), false;
        // GetLastError is read in the return expression itself, before the handles' destructors
        // run, so closing them cannot overwrite it.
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
