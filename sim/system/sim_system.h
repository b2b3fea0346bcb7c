#pragma once
// The simulated implementations of os::SystemInfo, os::Registry and os::LibraryLoader over the
// plain state of sim/system/system_state.h. They answer exactly as the Win32 implementations
// document, from the state; what the program asks of the system is written back into it.
// Each object guards its state with its own lock, so worker threads may use it too.

#include <mutex>

#include "os/dynamic_library.h"
#include "os/registry.h"
#include "os/system_info.h"
#include "sim/system/system_state.h"

namespace sim {

class SimSystemInfo final : public os::SystemInfo {
public:
    explicit SimSystemInfo(SystemState& state) : state_(state) {}

    bool ReadVersion(os::VersionRecord& record) override;
    bool ReadVersionEx(os::VersionRecord& record) override;
    int ServerR2Metric() override;
    std::uint16_t ProcessorArchitecture(bool native) override;
    bool IsWow64Process(bool& wow64) override;
    bool ReadPowerStatus(os::PowerStatus& status) override;
    bool ProcessTokenGroups(std::vector<os::Sid>& groups) override;
    bool EnableShutdownPrivilege() override;
    bool RequestExit(std::uint32_t flags) override;
    bool WindowsDirectory(std::string& path) override;
    bool SystemDirectory(std::string& path) override;
    bool TempDirectory(std::string& path) override;
    bool ProgramDirectory(std::string& path) override;
    bool ProgramPath(std::string& path) override;
    bool ComputerName(std::string& name) override;
    bool ExecuteShell(const std::string& verb, const std::string& file, const std::string& parameters,
                      const std::string& directory, bool show) override;
    bool MutexExists(const std::string& name) override;
    std::unique_ptr<os::NamedMutex> CreateNamedMutex(const std::string& name) override;

private:
    bool Text(const std::string& value, std::string& out);

    std::mutex mutex_;
    SystemState& state_;
};

class SimRegistry final : public os::Registry {
public:
    explicit SimRegistry(RegistryState& state) : state_(state) {}

    std::unique_ptr<os::RegistryKey> OpenKey(os::RegistryRoot root, const std::string& path,
                                             os::RegistryAccess access) override;
    std::unique_ptr<os::RegistryKey> CreateKey(os::RegistryRoot root, const std::string& path) override;
    bool KeyExists(os::RegistryRoot root, const std::string& path) override;
    bool DeleteKey(os::RegistryRoot root, const std::string& path) override;

private:
    bool Writable(os::RegistryRoot root) const;

    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    RegistryState& state_;
};

class SimLibraries final : public os::LibraryLoader {
public:
    explicit SimLibraries(LibraryState& state) : state_(state) {}

    std::unique_ptr<os::DynamicLibrary> Load(const std::string& name) override;

    // "KERNEL32" and "kernel32.dll" both give "kernel32.dll".
    static std::string NormalName(const std::string& name);

private:
    std::mutex mutex_;
    LibraryState& state_;
};

}  // namespace sim
