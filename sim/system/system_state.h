#pragma once
// The simulated Windows as plain data: what its version records say, its processor, power,
// process token, directories, and what the program asked of it (restarts, started programs,
// mutexes). A scenario file fills these fields; the simulated os:: implementations read and
// update them.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/registry.h"
#include "os/system_info.h"

namespace sim {

struct ShellRequest {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    bool show = false;
};

struct SystemState {
    // GetVersionEx: the basic record is readable when versionReadable; the extended one also
    // needs extendedVersion (false on 95/98/ME and NT 4 before service pack 6).
    bool versionReadable = true;
    bool extendedVersion = true;
    os::VersionRecord version{6, 1, 7601, os::kPlatformNT, "Service Pack 1", 1, 0, 0x0100, os::kProductWorkstation};
    int serverR2Metric = 0;

    std::uint16_t nativeArchitecture = os::kArchitectureIntel;
    bool wow64 = false;           // the process runs under WOW64
    bool wow64CallFails = false;  // IsWow64Process itself fails

    bool powerReadable = true;
    os::PowerStatus power{1, 1};  // on AC, battery high

    bool tokenReadable = true;
    std::vector<os::Sid> tokenGroups;  // the process token's groups

    bool shutdownPrivilegeHeld = true;  // enabling SeShutdownPrivilege succeeds
    bool exitWindowsAccepted = true;
    std::vector<std::uint32_t> exitRequests;  // the flags of every accepted ExitWindowsEx
    // Called (outside the state's lock) after an ExitWindowsEx was accepted: the session ends
    // under the program. Unset: the program goes on, as the tests that inspect it afterwards need.
    std::function<void(std::uint32_t flags)> sessionEnds;

    std::string windowsDirectory = "C:\\WINDOWS";
    std::string systemDirectory = "C:\\WINDOWS\\system32";
    std::string tempDirectory = "C:\\TEMP\\";
    std::string programDirectory = "C:\\Zerfin";
    std::string programFile = "zerfin.exe";  // the executable's name in programDirectory
    std::string computerName = "ZERFIN-PC";

    bool shellSucceeds = true;
    std::vector<ShellRequest> shellRequests;

    std::set<std::string> mutexes;  // named mutexes that exist in the session
};

// The exports of the system's libraries by library name ("kernel32.dll", lower case).
struct LibraryState {
    std::map<std::string, std::set<std::string>> exports;
};

// One registry key: its values in the order they were first written.
struct RegistryKeyState {
    std::vector<std::pair<std::string, os::RegistryValue>> values;
};

// The registry: keys by root and path. Paths compare without regard to case.
struct RegistryState {
    std::map<std::string, RegistryKeyState> keys;  // "HKLM\path" in lower case
    bool localMachineWritable = true;  // false for a standard user

    static std::string KeyName(os::RegistryRoot root, const std::string& path);

    // Creates the key (and its parents) and sets one value: for scenario files and tests.
    void Set(os::RegistryRoot root, const std::string& path, const std::string& name, os::RegistryValue value);
    void CreateKey(os::RegistryRoot root, const std::string& path);
    bool HasKey(os::RegistryRoot root, const std::string& path) const;
    // The value, or null when the key or the value is missing.
    const os::RegistryValue* Find(os::RegistryRoot root, const std::string& path, const std::string& name) const;
};

// The token groups of an administrator (Administrators, Users, Everyone) and of a standard user.
std::vector<os::Sid> AdministratorTokenGroups();
std::vector<os::Sid> StandardUserTokenGroups();

}  // namespace sim
