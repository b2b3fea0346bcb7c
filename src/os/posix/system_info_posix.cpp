/*
 * Answers the program's system questions on Linux in the shape of the NT system interface. Version
 * and architecture are fixed values, the power status comes from sysfs, and group membership comes
 * from the pass-through privilege check. Exit requests go to the login manager, and named mutexes
 * are instance locks in a lock folder. PosixLibraries works alongside: loading kernel32 or
 * advapi32 returns an object that reports only a fixed set of entry-point names as present, so
 * rules that check for an entry point go on to ask PosixSystem.
 */
#include "os/posix/system_info_posix.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "os/posix/login_manager.h"
#include "os/posix/power_supply_posix.h"
#include "os/posix/privilege_posix.h"
#include "os/posix/sgio_posix.h"

namespace os::posix {
namespace {

// The process stands on the NT family as a 64-bit program of a current workstation system.
constexpr std::uint32_t kMajorVersion = 10;

// Stand-ins for the entry points the rules look for before they ask the system facts.
class StandInLibrary final : public DynamicLibrary {
public:
    explicit StandInLibrary(std::set<std::string> names) : names_(std::move(names)) {}
    // Lookup is exact and case-sensitive: "iswow64process" gives null.
    void* EntryPoint(const std::string& name) override {
        // A marker that says the entry point exists; nothing ever calls it.
        return names_.count(name) != 0 ? static_cast<void*>(this) : nullptr;
    }

private:
    std::set<std::string> names_;
};

std::string LowerWithoutDll(std::string name) {
    // Each character goes through unsigned char before tolower, which would be undefined for
    // negative char values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Kernel32.DLL" becomes "kernel32"; a bare ".dll" is kept, since the suffix is cut only from
    // longer names.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
    return name;
}

}  // namespace

PosixSystem::PosixSystem(std::string sysfsRoot, std::string deviceRoot, LoginManager* login, std::string instanceScope,
                         std::string lockFolder)
    : sysfsRoot_(std::move(sysfsRoot)),
      deviceRoot_(std::move(deviceRoot)),
      login_(login),
      instanceLocks_(lockFolder.empty() ? DefaultLockFolder() : std::move(lockFolder), std::move(instanceScope), std::cerr) {}

bool PosixSystem::ReadVersion(VersionRecord& record) {
    // The record is reset first, so fields not set here keep VersionRecord's defaults.
    record = VersionRecord{};
    record.majorVersion = kMajorVersion;
    record.platformId = kPlatformNT;
    return true;
}

bool PosixSystem::ReadVersionEx(VersionRecord& record) {
    // ReadVersion always succeeds, so its result is not checked.
    ReadVersion(record);
    record.productType = kProductWorkstation;
    return true;
}

// The flag is ignored; aarch64 reports the same value as x86_64, and any other build reports
// kArchitectureIntel.
std::uint16_t PosixSystem::ProcessorArchitecture(bool) {
#if defined(__x86_64__) || defined(__aarch64__)
    return kArchitectureAmd64;
#else
    return kArchitectureIntel;
#endif
}

bool PosixSystem::IsWow64Process(bool& wow64) {
    wow64 = false;
    return true;
}

bool PosixSystem::ReadPowerStatus(PowerStatus& status) { return ReadPowerSupply(sysfsRoot_, status); }

// Every process counts among the users; the one that may send vendor commands to every optical
// drive of the machine also counts among the administrators.
bool PosixSystem::ProcessTokenGroups(std::vector<Sid>& groups) {
    std::vector<std::string> nodes;
    // Drives are rescanned on each call rather than taken from the storage object. With no drive
    // found, the capability alone decides membership.
    for (const OpticalDrive& drive : FindOpticalDrives(sysfsRoot_, deviceRoot_)) nodes.push_back(drive.devicePath);
    // Every process gets the users group; the administrators group is added only when pass-through
    // is allowed on every node.
    std::vector<Sid> result{Sid{1, kSecurityNtAuthority, {kSecurityBuiltinDomainRid, kDomainAliasRidUsers}}};
    if (MayPassThrough(nodes)) result.push_back(Sid{1, kSecurityNtAuthority, {kSecurityBuiltinDomainRid, kDomainAliasRidAdmins}});
    groups = std::move(result);
    return true;
}

bool PosixSystem::RequestExit(std::uint32_t flags) {
    if (login_ == nullptr) return false;
    // With both flags set, the reboot is asked for.
    if ((flags & kExitReboot) != 0) return login_->Reboot();
    if ((flags & kExitShutdown) != 0) return login_->PowerOff();
    return false;  // logging off has no meaning for a program run from a terminal
}

bool PosixSystem::TempDirectory(std::string& path) {
    const char* folder = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute, otherwise /tmp is used. A slash is always appended
    // when missing: "/var/tmp" gives "/var/tmp/".
    path = std::string(folder != nullptr && *folder == '/' ? folder : "/tmp");
    if (path.back() != '/') path += '/';
    return true;
}

bool PosixSystem::ProgramDirectory(std::string& path) {
    std::error_code error;
    // /proc/self/exe links to the running program. Unlike TempDirectory, the folder returned has
    // no trailing slash.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return false;
    path = program.parent_path().string();
    return true;
}

bool PosixSystem::ComputerName(std::string& name) {
    char buffer[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating null even when the name is
    // cut short.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
    name = buffer;
    return true;
}

// Both mutex calls go to instanceLocks_, so names are scoped by the instance scope given to the
// constructor.
bool PosixSystem::MutexExists(const std::string& name) { return instanceLocks_.Held(name); }

std::unique_ptr<NamedMutex> PosixSystem::CreateNamedMutex(const std::string& name) { return instanceLocks_.Take(name); }

std::unique_ptr<DynamicLibrary> PosixLibraries::Load(const std::string& name) {
    const std::string library = LowerWithoutDll(name);
    // Matching ignores case and a ".dll" suffix; any other library gives null, as a failed load
    // would.
    if (library == "kernel32") return std::make_unique<StandInLibrary>(std::set<std::string>{"IsWow64Process", "GetNativeSystemInfo"});
    if (library == "advapi32") {
        return std::make_unique<StandInLibrary>(std::set<std::string>{
            "OpenProcessToken", "GetTokenInformation", "AllocateAndInitializeSid", "CheckTokenMembership", "FreeSid"});
    }
    return nullptr;
}

}  // namespace os::posix
