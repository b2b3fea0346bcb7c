/*
 * Holds a fixed table of simulated Windows versions and applies one row to the machine state.
 * FindWindowsVersion looks up a row by its exact, case-sensitive name. ApplyWindowsVersion writes
 * the row's version record, processor facts, kernel32 and advapi32 export sets and a few registry
 * keys into the three state structs. Fields the row does not cover, such as power, token groups
 * and directories, keep whatever the state already held, so a scenario can apply a version first
 * and then change single fields.
 */
#include "sim/system/windows_versions.h"

#include <array>

namespace sim {
namespace {

// Short aliases that keep each table row on one line.
constexpr std::uint32_t k9x = os::kPlatformWindows9x;
constexpr std::uint32_t kNT = os::kPlatformNT;
constexpr std::uint8_t kWs = os::kProductWorkstation;
constexpr std::uint8_t kSrv = os::kProductServer;
constexpr std::uint16_t kX86 = os::kArchitectureIntel;
constexpr std::uint16_t kX64 = os::kArchitectureAmd64;
constexpr std::uint16_t kTerminal = 0x0100;     // VER_SUITE_SINGLEUSERTS
constexpr std::uint16_t kEnterprise = 0x0002;   // VER_SUITE_ENTERPRISE
constexpr std::uint16_t kPersonal = 0x0200;     // VER_SUITE_PERSONAL

// name, description, platform, major, minor, build, CSD, SP, suite, product, extended, arch, wow64, R2 metric,
// Q246009, IsWow64Process, GetNativeSystemInfo, CheckTokenMembership
constexpr std::array kVersions = {
    WindowsVersion{"win32s", "Win32s on Windows 3.1", os::kPlatformWin32s, 3, 10, 0, "", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"win95", "Windows 95", k9x, 4, 0, 950, "", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"win95-osr2", "Windows 95 OSR2", k9x, 4, 0, 1111, " B", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"win95-osr25", "Windows 95 OSR2.5", k9x, 4, 0, 1212, " C", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"win98", "Windows 98", k9x, 4, 10, 1998, " ", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"win98-se", "Windows 98 Second Edition", k9x, 4, 10, 2222, " A ", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"winme", "Windows ME", k9x, 4, 90, 3000, " ", 0, 0, 0, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"nt4-sp5", "Windows NT 4.0 Workstation SP5", kNT, 4, 0, 1381, "Service Pack 5", 5, 0, kWs, false, kX86, false, 0, false, false, false, false},
    WindowsVersion{"nt4-sp6", "Windows NT 4.0 Workstation SP6", kNT, 4, 0, 1381, "Service Pack 6", 6, 0, kWs, true, kX86, false, 0, false, false, false, false},
    WindowsVersion{"nt4-sp6a", "Windows NT 4.0 Workstation SP6a", kNT, 4, 0, 1381, "Service Pack 6", 6, 0, kWs, true, kX86, false, 0, true, false, false, false},
    WindowsVersion{"win2000-sp4", "Windows 2000 Professional SP4", kNT, 5, 0, 2195, "Service Pack 4", 4, 0, kWs, true, kX86, false, 0, false, false, false, true},
    WindowsVersion{"xp-sp3", "Windows XP Professional SP3", kNT, 5, 1, 2600, "Service Pack 3", 3, kTerminal, kWs, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"xp-home-sp2", "Windows XP Home SP2", kNT, 5, 1, 2600, "Service Pack 2", 2, kTerminal | kPersonal, kWs, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"xp-x64", "Windows XP Professional x64 Edition SP2", kNT, 5, 2, 3790, "Service Pack 2", 2, kTerminal, kWs, true, kX64, true, 0, false, true, true, true},
    WindowsVersion{"server2003-sp2", "Windows Server 2003 Standard SP2", kNT, 5, 2, 3790, "Service Pack 2", 2, 0, kSrv, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"server2003-r2", "Windows Server 2003 R2 Enterprise SP2", kNT, 5, 2, 3790, "Service Pack 2", 2, kEnterprise, kSrv, true, kX86, false, 1, false, true, true, true},
    WindowsVersion{"vista-sp2", "Windows Vista Business SP2", kNT, 6, 0, 6002, "Service Pack 2", 2, kTerminal, kWs, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"server2008-sp2", "Windows Server 2008 Standard SP2", kNT, 6, 0, 6002, "Service Pack 2", 2, 0, kSrv, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"server2008r2-sp1", "Windows Server 2008 R2 Standard SP1 (64-bit)", kNT, 6, 1, 7601, "Service Pack 1", 1, 0, kSrv, true, kX64, true, 0, false, true, true, true},
    WindowsVersion{"win7-sp1", "Windows 7 Professional SP1 (32-bit)", kNT, 6, 1, 7601, "Service Pack 1", 1, kTerminal, kWs, true, kX86, false, 0, false, true, true, true},
    WindowsVersion{"win7-x64", "Windows 7 Professional SP1 (64-bit)", kNT, 6, 1, 7601, "Service Pack 1", 1, kTerminal, kWs, true, kX64, true, 0, false, true, true, true},
    WindowsVersion{"win10-x64", "Windows 10 (64-bit) as seen without a manifest", kNT, 6, 2, 9200, "", 0, kTerminal, kWs, true, kX64, true, 0, false, true, true, true},
};

}  // namespace

// The whole table, in row order from Win32s up to the 64-bit Windows 10 row.
std::span<const WindowsVersion> WindowsVersions() { return kVersions; }

// A linear search that compares the whole name, case included; an unknown or differently cased
// name gives null.
const WindowsVersion* FindWindowsVersion(std::string_view name) {
    for (const WindowsVersion& version : kVersions) {
        if (name == version.name) return &version;
    }
    return nullptr;
}

void ApplyWindowsVersion(const WindowsVersion& v, SystemState& system, LibraryState& libraries,
                         RegistryState& registry) {
    // Every version has a readable basic record, and only extendedVersion varies: it is false for
    // Win32s, the 9x rows and NT 4 SP5, and true from NT 4 SP6 on.
    system.versionReadable = true;
    system.extendedVersion = v.extendedVersion;
    system.version = os::VersionRecord{v.major, v.minor, v.build, v.platformId, v.servicePack,
                                       v.servicePackMajor, 0, v.suiteMask, v.productType};
    // Only the server2003-r2 row has a non-zero R2 metric (1), which is what separates it from
    // server2003-sp2 with the same 5.2.3790 version.
    system.serverR2Metric = v.serverR2Metric;
    system.nativeArchitecture = v.nativeArchitecture;
    // In the table, wow64 is set on exactly the rows whose native architecture is x64.
    system.wow64 = v.wow64;

    // The four base kernel32 exports exist on every version. IsWow64Process and
    // GetNativeSystemInfo are added from the XP rows on, and CheckTokenMembership in advapi32 from
    // the Windows 2000 row on.
    std::set<std::string> kernel = {"GetVersionExA", "GetSystemInfo", "GetSystemPowerStatus", "LoadLibraryA"};
    if (v.hasIsWow64Process) kernel.insert("IsWow64Process");
    if (v.hasNativeSystemInfo) kernel.insert("GetNativeSystemInfo");
    std::set<std::string> advapi = {"OpenProcessToken", "GetTokenInformation", "AllocateAndInitializeSid", "FreeSid",
                                    "RegCreateKeyExA", "RegSetValueExA"};
    if (v.hasCheckTokenMembership) advapi.insert("CheckTokenMembership");
    // Assignment replaces both export sets outright, so applying a second version drops the first
    // one's extra exports, while other libraries in the map are left alone.
    libraries.exports["kernel32.dll"] = std::move(kernel);
    libraries.exports["advapi32.dll"] = std::move(advapi);

    // Only NT-platform rows get ProductOptions\ProductType: "WinNT" for workstation rows and
    // "ServerNT" for server rows, with Set creating the parent keys on the way; registry entries
    // are only ever added here.
    if (v.platformId == os::kPlatformNT) {
        registry.Set(os::RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                     os::RegistryValue::String(v.productType == os::kProductWorkstation ? "WinNT" : "ServerNT"));
    }
    // NT 4 SP6 and SP6a report the same version, build and service pack, so this empty hotfix key
    // is the only thing that tells them apart.
    if (v.hotfixQ246009) {
        registry.CreateKey(os::RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
    }
}

}  // namespace sim
