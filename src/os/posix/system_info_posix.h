#pragma once
// The system facts of a Linux machine in the terms the program's rules are written in: the
// program runs as on the NT family (no WOW64), its power status comes from the power supply
// class of sysfs, and the Administrators group of the process token stands for the right to send
// vendor commands to the optical drives (os/posix/privilege_posix.h). The forced restart and
// shutdown go to the login manager (os/posix/login_manager.h); the single-instance mutex is a lock
// that no other user can take first (os/posix/instance_lock.h), which ends with the process.
//
// The libraries the rules look for by name answer with the entry points this implementation
// stands in for (kernel32, advapi32), so that the rules run their checks; every other library is
// missing (SetupAPI, ASPI, the port-I/O library).

#include <memory>
#include <string>

#include "os/dynamic_library.h"
#include "os/posix/instance_lock.h"
#include "os/registry.h"
#include "os/system_info.h"

namespace os::posix {

class LoginManager;

class PosixSystem final : public SystemInfo {
public:
    // Drives and power supplies are read under `sysfsRoot` (normally /sys), device nodes under
    // `deviceRoot` (normally /dev). `login` may be null (no restart or shutdown possible).
    // `instanceScope` goes before every named mutex's name: empty on a real machine, where one
    // copy of the program runs per machine; runs side by side (tests) each give their own.
    // `lockFolder` holds the named mutexes' lock files; empty: the process's own place
    // (DefaultLockFolder). Refusals of the lock folder are said on standard error.
    PosixSystem(std::string sysfsRoot, std::string deviceRoot, LoginManager* login, std::string instanceScope = {},
                std::string lockFolder = {});

    bool ReadVersion(VersionRecord& record) override;
    bool ReadVersionEx(VersionRecord& record) override;
    int ServerR2Metric() override { return 0; }
    std::uint16_t ProcessorArchitecture(bool native) override;
    bool IsWow64Process(bool& wow64) override;
    bool ReadPowerStatus(PowerStatus& status) override;
    bool ProcessTokenGroups(std::vector<Sid>& groups) override;
    bool EnableShutdownPrivilege() override { return true; }
    bool RequestExit(std::uint32_t flags) override;
    bool WindowsDirectory(std::string&) override { return false; }
    bool SystemDirectory(std::string&) override { return false; }
    bool TempDirectory(std::string& path) override;
    bool ProgramDirectory(std::string& path) override;
    bool ComputerName(std::string& name) override;
    // Windows programs and documents cannot be started here: always false.
    bool ExecuteShell(const std::string&, const std::string&, const std::string&, const std::string&, bool) override {
        return false;
    }
    bool MutexExists(const std::string& name) override;
    std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name) override;

private:
    std::string sysfsRoot_;
    std::string deviceRoot_;
    LoginManager* login_;
    InstanceLocks instanceLocks_;
};

// The libraries of the rules, as described above.
class PosixLibraries final : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& name) override;
};

// Linux has no registry: no key exists and none can be made, so what the program would keep
// there (the uninstall entry, boot-time values) is not kept.
class NoRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot, const std::string&, RegistryAccess) override { return nullptr; }
    std::unique_ptr<RegistryKey> CreateKey(RegistryRoot, const std::string&) override { return nullptr; }
    bool KeyExists(RegistryRoot, const std::string&) override { return false; }
    bool DeleteKey(RegistryRoot, const std::string&) override { return false; }
};

}  // namespace os::posix
