// The facts of the running Windows and its system-wide operations, through kernel32, user32,
// advapi32 and shell32. Entry points that older systems lack are bound by name at run time.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "os/system_info.h"
#include "os/win32/utf.h"

namespace os {
namespace {

// GetVersionExA tells the basic request from the extended one only by dwOSVersionInfoSize, so
// ReadVersionEx depends on these two records having different sizes.
static_assert(sizeof(OSVERSIONINFOA) == 148, "the basic version record is 148 bytes");
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "the extended version record is 156 bytes");

// Fixed stack room for the TokenGroups answer; a token whose group list needs more makes
// GetTokenInformation fail, and ProcessTokenGroups then returns false.
constexpr DWORD kTokenGroupsBufferSize = 1024;

// A kernel32 entry point by name; null where this Windows lacks it.
template <typename Function>
Function Kernel32Entry(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    // GetProcAddress yields null for a missing name, which passes through as a null Function; the
    // step through void* converts FARPROC to the wanted pointer type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

// Closes its handle when it leaves scope, so every return in EnableShutdownPrivilege after the
// token is opened releases it; it cannot be copied, so the handle is closed once.
class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : handle_(handle) {}
    ~HandleCloser() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

private:
    HANDLE handle_;
};

// Owns a handle from CreateNamedMutex, which never passes null. While this object lives the named
// mutex stays open, so MutexExists on that name answers true until it is destroyed.
class Win32Mutex final : public NamedMutex {
public:
    explicit Win32Mutex(HANDLE handle) : handle_(handle) {}
    ~Win32Mutex() override { CloseHandle(handle_); }

private:
    HANDLE handle_;
};

// Copies a SID into the portable record: the revision, the six identifier-authority bytes and each
// sub-authority in order; sid must point at a valid SID.
Sid ToSid(PSID sid) {
    Sid result;
    result.revision = static_cast<SID*>(sid)->Revision;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    for (int i = 0; i < 6; ++i) result.authority[static_cast<std::size_t>(i)] = authority->Value[i];
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    for (UCHAR i = 0; i < count; ++i) result.subAuthorities.push_back(*GetSidSubAuthority(sid, i));
    return result;
}

// Text of a Win32 call that fills a wide buffer and returns the length (0 on failure).
template <typename Call>
bool WideText(Call call, std::string& out) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    // The buffer holds 261 characters. A result of 0 is a failure. A result of 261 or more means
    // the text did not fit: GetWindowsDirectoryW then returns the size it needs, and
    // GetModuleFileNameW returns 261 for a truncated name. Both are refused.
    if (length == 0 || length >= buffer.size()) return false;
    buffer.resize(length);
    out = win32::Narrow(buffer);
    return true;
}

class Win32SystemInfo final : public SystemInfo {
public:
    bool ReadVersion(VersionRecord& record) override {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (!GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
        // The record is built in a local and assigned whole, so the extended fields (service-pack
        // numbers, suite mask, product type) take a default-constructed VersionRecord's values
        // instead of the caller's earlier ones.
        VersionRecord basic;
        basic.majorVersion = info.dwMajorVersion;
        basic.minorVersion = info.dwMinorVersion;
        basic.buildNumber = info.dwBuildNumber;
        basic.platformId = info.dwPlatformId;
        basic.servicePack = info.szCSDVersion;
        record = basic;
        return true;
    }

    bool ReadVersionEx(VersionRecord& record) override {
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // The size set above marks this as the extended request; the cast only matches the
        // declared parameter. Fields are written one by one, and a failure leaves record
        // untouched.
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
#pragma GCC diagnostic pop
        record.majorVersion = info.dwMajorVersion;
        record.minorVersion = info.dwMinorVersion;
        record.buildNumber = info.dwBuildNumber;
        record.platformId = info.dwPlatformId;
        record.servicePack = info.szCSDVersion;
        record.servicePackMajor = info.wServicePackMajor;
        record.servicePackMinor = info.wServicePackMinor;
        record.suiteMask = info.wSuiteMask;
        record.productType = info.wProductType;
        return true;
    }

    int ServerR2Metric() override { return GetSystemMetrics(SM_SERVERR2); }

    std::uint16_t ProcessorArchitecture(bool native) override {
        SYSTEM_INFO info{};
        using GetNativeSystemInfoEntry = void(WINAPI*)(LPSYSTEM_INFO);
        // GetNativeSystemInfo reports the machine's own architecture to a 32-bit process under
        // WOW64. When native is false or the entry is missing, GetSystemInfo gives this process's
        // view.
        const auto getNative = native ? Kernel32Entry<GetNativeSystemInfoEntry>("GetNativeSystemInfo") : nullptr;
        if (getNative != nullptr) getNative(&info);
        else GetSystemInfo(&info);
        return info.wProcessorArchitecture;
    }

    bool IsWow64Process(bool& wow64) override {
        using IsWow64ProcessEntry = BOOL(WINAPI*)(HANDLE, PBOOL);
        const auto isWow64 = Kernel32Entry<IsWow64ProcessEntry>("IsWow64Process");
        BOOL result = FALSE;
        // Returns false both when this Windows lacks IsWow64Process and when the call fails; wow64
        // is written only on success.
        if (isWow64 == nullptr || !isWow64(GetCurrentProcess(), &result)) return false;
        wow64 = result != FALSE;
        return true;
    }

    bool ReadPowerStatus(PowerStatus& status) override {
        SYSTEM_POWER_STATUS power{};
        if (!GetSystemPowerStatus(&power)) return false;
        status.acLineStatus = power.ACLineStatus;
        status.batteryFlag = power.BatteryFlag;
        return true;
    }

    bool ProcessTokenGroups(std::vector<Sid>& groups) override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return false;
        alignas(8) BYTE buffer[kTokenGroupsBufferSize];
        DWORD needed = 0;
        const BOOL read = GetTokenInformation(token, TokenGroups, buffer, sizeof(buffer), &needed);
        // The token is closed right after the single read, because the parse below needs only the
        // buffer.
        CloseHandle(token);
        if (!read) return false;
        const auto* tokenGroups = reinterpret_cast<const TOKEN_GROUPS*>(buffer);
        std::vector<Sid> result;
        for (DWORD i = 0; i < tokenGroups->GroupCount; ++i) result.push_back(ToSid(tokenGroups->Groups[i].Sid));
        // The groups are collected in a local vector and moved in at the end, so a false return
        // leaves groups with its old contents.
        groups = std::move(result);
        return true;
    }

    bool EnableShutdownPrivilege() override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
        HandleCloser closer(token);
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        // Holds one entry, enabled. The lookup below fills its LUID; if the lookup fails, closer
        // still closes the token.
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
        // AdjustTokenPrivileges succeeds even when the privilege is not held; the last error tells.
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        return GetLastError() == ERROR_SUCCESS;
    }

    // Reason code 0; flags go to ExitWindowsEx unchanged, and a shutdown or restart needs
    // EnableShutdownPrivilege to have succeeded first.
    bool RequestExit(std::uint32_t flags) override { return ExitWindowsEx(flags, 0) != FALSE; }

    bool WindowsDirectory(std::string& path) override {
        return WideText([](wchar_t* b, DWORD n) { return static_cast<DWORD>(GetWindowsDirectoryW(b, n)); }, path);
    }

    bool SystemDirectory(std::string& path) override {
        return WideText([](wchar_t* b, DWORD n) { return static_cast<DWORD>(GetSystemDirectoryW(b, n)); }, path);
    }

    bool TempDirectory(std::string& path) override {
        return WideText([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); }, path);
    }

    bool ProgramDirectory(std::string& path) override {
        std::string module;
        if (!WideText([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); }, module)) return false;
        // Cuts at the last separator of either kind: C:\App\prog.exe gives C:\App. A path with
        // neither separator fails.
        const std::size_t slash = module.find_last_of("\\/");
        if (slash == std::string::npos) return false;
        path = module.substr(0, slash);
        return true;
    }

    bool ProgramPath(std::string& path) override {
        return WideText([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); }, path);
    }

    bool ComputerName(std::string& name) override {
        wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        // length goes in as the buffer size and comes back as the number of characters copied,
        // without the terminator, which is the count the view takes.
        if (!GetComputerNameW(buffer, &length)) return false;
        name = win32::Narrow(std::wstring_view(buffer, length));
        return true;
    }

    bool ExecuteShell(const std::string& verb, const std::string& file, const std::string& parameters,
                      const std::string& directory, bool show) override {
        const std::wstring wideVerb = win32::Widen(verb);
        const std::wstring wideFile = win32::Widen(file);
        const std::wstring wideParameters = win32::Widen(parameters);
        const std::wstring wideDirectory = win32::Widen(directory);
        // An empty verb, parameter string or directory becomes null, so the shell uses its default
        // for it. show selects SW_SHOWNORMAL or SW_HIDE.
        const HINSTANCE result =
            ShellExecuteW(nullptr, wideVerb.empty() ? nullptr : wideVerb.c_str(), wideFile.c_str(),
                          wideParameters.empty() ? nullptr : wideParameters.c_str(),
                          wideDirectory.empty() ? nullptr : wideDirectory.c_str(), show ? SW_SHOWNORMAL : SW_HIDE);
        // ShellExecuteW reports success as a value above 32 and an error as a code at or below it.
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    bool MutexExists(const std::string& name) override {
        // Asks only for SYNCHRONIZE. Any failure to open, including a name that exists but cannot
        // be opened, answers false.
        const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, win32::Widen(name).c_str());
        if (mutex == nullptr) return false;
        CloseHandle(mutex);
        return true;
    }

    std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name) override {
        // CreateMutexW also succeeds by opening an existing mutex with this name, so a non-null
        // result does not mean this call created it; the mutex is not owned.
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str());
        if (mutex == nullptr) return nullptr;
        return std::make_unique<Win32Mutex>(mutex);
    }
};

}  // namespace

// Returns a single instance for the process, built on the first call; C++ makes that first
// initialisation safe when several threads reach it at once.
SystemInfo& System() {
    static Win32SystemInfo system;
    return system;
}

}  // namespace os
