#pragma once
// Facts about the running Windows and the few system-wide operations the program performs:
// version records, processor architecture and WOW64, power status, the process token's groups,
// the forced restart or shutdown, the system's directories and computer name, starting a program
// through the shell, and the named mutex of the single-instance rule.
//
// Members that wrap an entry point older systems lack (IsWow64Process, GetNativeSystemInfo) do
// not bind it themselves for the caller's decision: the caller asks `LibraryLoader` first
// (os/dynamic_library.h) and calls here only when the entry point exists. The implementation
// still fails safely when it is missing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

// dwPlatformId values.
inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows9x = 1;
inline constexpr std::uint32_t kPlatformNT = 2;

// wProductType values of the extended version record.
inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;

// wProcessorArchitecture values.
inline constexpr std::uint16_t kArchitectureIntel = 0;
inline constexpr std::uint16_t kArchitectureIa64 = 6;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;

// ExitWindowsEx flags.
inline constexpr std::uint32_t kExitShutdown = 0x1;
inline constexpr std::uint32_t kExitReboot = 0x2;
inline constexpr std::uint32_t kExitForce = 0x4;

// The version record of GetVersionEx. The basic record (148 bytes) fills the first five
// members; the extended one (156 bytes) also the last five.
struct VersionRecord {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;   // on 9x the low word only
    std::uint32_t platformId = 0;    // kPlatform...
    std::string servicePack;         // szCSDVersion: "Service Pack 6", " B" (95 OSR2), " A" (98 SE)
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;     // VER_SUITE_... bits
    std::uint8_t productType = 0;    // kProduct...
};

// GetSystemPowerStatus, the two members the program reads.
struct PowerStatus {
    std::uint8_t acLineStatus = 255;  // 0 offline (on battery), 1 online, 255 unknown
    std::uint8_t batteryFlag = 255;   // bits: 1 high, 2 low, 4 critical, 8 charging, 128 no battery; 255 unknown
};

// A security identifier as plain data.
struct Sid {
    std::uint8_t revision = 1;
    std::array<std::uint8_t, 6> authority{};  // big-endian, as stored in the SID
    std::vector<std::uint32_t> subAuthorities;

    friend bool operator==(const Sid&, const Sid&) = default;
};

inline constexpr std::array<std::uint8_t, 6> kSecurityNtAuthority{0, 0, 0, 0, 0, 5};
inline constexpr std::uint32_t kSecurityBuiltinDomainRid = 32;
inline constexpr std::uint32_t kDomainAliasRidAdmins = 544;
inline constexpr std::uint32_t kDomainAliasRidUsers = 545;

// A named mutex this process created; destroying the object closes its handle.
class NamedMutex {
public:
    virtual ~NamedMutex() = default;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // GetVersionEx with the basic 148-byte record. Fills the first five members of `record` and
    // zeroes the others. False when the system refuses; `record` is then unchanged.
    virtual bool ReadVersion(VersionRecord& record) = 0;

    // GetVersionEx with the extended 156-byte record. False when the system does not accept the
    // extended record (Windows 95/98/ME, NT 4 before service pack 6) or refuses; `record` is
    // then unchanged.
    virtual bool ReadVersionEx(VersionRecord& record) = 0;

    // GetSystemMetrics(SM_SERVERR2): non-zero on Windows Server 2003 R2, 0 elsewhere and on
    // failure.
    virtual int ServerR2Metric() = 0;

    // The processor architecture (kArchitecture...). With `native` true, as GetNativeSystemInfo
    // gives it (the machine's: AMD64 under WOW64); otherwise as GetSystemInfo gives it (the
    // process's view: Intel under WOW64). Never fails. Asking for the native view where
    // GetNativeSystemInfo does not exist answers the process's view.
    virtual std::uint16_t ProcessorArchitecture(bool native) = 0;

    // IsWow64Process for the current process. False when the call fails or the entry point does
    // not exist; `wow64` is set only on success.
    virtual bool IsWow64Process(bool& wow64) = 0;

    // GetSystemPowerStatus. False when the system cannot tell; `status` is then unchanged.
    virtual bool ReadPowerStatus(PowerStatus& status) = 0;

    // The group SIDs of the process token: the token opened with TOKEN_READ and its TokenGroups
    // read into a 1024-byte buffer. False when the token cannot be opened or its groups do not
    // fit or cannot be read; `groups` is then unchanged. Group attributes are not reported.
    virtual bool ProcessTokenGroups(std::vector<Sid>& groups) = 0;

    // Enables "SeShutdownPrivilege" in the process token (opened with TOKEN_ADJUST_PRIVILEGES |
    // TOKEN_QUERY). False when the token cannot be opened, the privilege cannot be looked up,
    // or the system reports any error after the adjustment (the privilege is not held).
    virtual bool EnableShutdownPrivilege() = 0;

    // ExitWindowsEx(flags, 0) with the flags as given (kExit...). True when the system accepted
    // the request (it then goes down shortly); false when it refused.
    virtual bool RequestExit(std::uint32_t flags) = 0;

    // GetWindowsDirectory, GetSystemDirectory, GetTempPath and the folder of the running
    // executable, without a trailing backslash except the temporary directory, which the
    // system gives with one. False when the system cannot tell; `path` is then unchanged.
    virtual bool WindowsDirectory(std::string& path) = 0;
    virtual bool SystemDirectory(std::string& path) = 0;
    virtual bool TempDirectory(std::string& path) = 0;
    virtual bool ProgramDirectory(std::string& path) = 0;
    // The full path of the running executable (GetModuleFileName of the process), as the system
    // reports it. False when the system cannot tell; `path` is then unchanged.
    virtual bool ProgramPath(std::string& path) { (void)path; return false; }

    // GetComputerName. False when the system cannot tell; `name` is then unchanged.
    virtual bool ComputerName(std::string& name) = 0;

    // ShellExecute: `verb` ("open") on `file` with `parameters`, in `directory` ("" for the
    // current one), shown or hidden. Not waited for. True when the shell started it (a result
    // above 32), false otherwise.
    virtual bool ExecuteShell(const std::string& verb, const std::string& file, const std::string& parameters,
                              const std::string& directory, bool show) = 0;

    // True when a mutex of that name exists in the session (it opens with SYNCHRONIZE access).
    virtual bool MutexExists(const std::string& name) = 0;

    // Creates a mutex of that name, not owned, kept while the object lives. Null when it cannot
    // be created.
    virtual std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name) = 0;
};

// The running Windows (kernel32, user32, advapi32, shell32). Windows builds only: elsewhere the
// program runs on the simulated machine.
SystemInfo& System();

}  // namespace os
