/*
 * Answers questions about the running Windows through the SystemAccess seams. The constructor
 * records NT and NT 4 from the basic version record. VersionCode packs the family, edition flags
 * and service pack into one 32-bit code. The other methods probe WOW64, the processor architecture
 * and administrator membership, or request a forced exit. Each optional entry point is looked up
 * by name in its loaded library before the matching SystemInfo call; a missing one makes the query
 * answer false.
 */
#include "common/os_info.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace common {
namespace {

constexpr std::uint16_t kSuiteEnterprise = 0x0002;
constexpr std::uint16_t kSuiteDatacenter = 0x0080;
constexpr std::uint16_t kSuitePersonal = 0x0200;
constexpr std::uint16_t kSuiteBlade = 0x0400;

constexpr const char* kHotfixQ246009 = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";
constexpr const char* kProductOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// The service-pack number at the end of "Service Pack 5" (0 when there is none).
std::uint32_t ServicePackFromText(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    // Trailing blanks are skipped and then the run of digits before them is taken, so "Service
    // Pack 5 " gives 5. Text that ends in a letter, or a run of three or more digits, gives 0, and
    // this test also keeps stoul from seeing an empty string.
    if (begin == end || end - begin > 2) return 0;
    return static_cast<std::uint32_t>(std::stoul(text.substr(begin, end - begin)));
}

// Text shorter than two characters gives NUL, which matches none of the letters VersionCode tests.
char SecondCharacter(const std::string& text) { return text.size() >= 2 ? text[1] : '\0'; }

}  // namespace

OSInfo::OSInfo(const SystemAccess& access) : access_(access) {
    os::VersionRecord version;
    if (access_.system.ReadVersion(version)) {
        IsNT = version.platformId == os::kPlatformNT;
        IsNT4 = IsNT && version.majorVersion == 4;
    }
}

bool OSInfo::IsWow64() {
    const auto kernel = access_.libraries.Load("kernel32");
    // The answer needs both a successful call and a true result, and the call is made only when
    // kernel32 exports the function.
    if (!kernel || !kernel->Has("IsWow64Process")) return false;
    bool wow64 = false;
    return access_.system.IsWow64Process(wow64) && wow64;
}

std::uint16_t OSInfo::ProcessorArchitecture() {
    const auto kernel = access_.libraries.Load("kernel32");
    // The flag tells ProcessorArchitecture whether GetNativeSystemInfo exists.
    const bool native = kernel && kernel->Has("GetNativeSystemInfo");
    return access_.system.ProcessorArchitecture(native);
}

std::uint32_t OSInfo::NtEditionFlags(const os::VersionRecord& version, bool extended, std::uint16_t architecture) {
    std::uint32_t flags = 0;
    // Bit 0 marks 64-bit for AMD64 and IA-64, whatever the product type.
    if (architecture == os::kArchitectureAmd64 || architecture == os::kArchitectureIa64) flags |= kEdition64Bit;
    std::uint8_t productType = version.productType;
    if (!extended) {
        // Without the extended record the product type is read from the registry.
        productType = 0;
        if (auto key = access_.registry.OpenKey(os::RegistryRoot::LocalMachine, kProductOptions, os::RegistryAccess::Read)) {
            os::RegistryValue value;
            if (key->Read("ProductType", value) && value.type == os::RegistryType::String) {
                std::string type = value.text;
                std::transform(type.begin(), type.end(), type.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                if (type == "WINNT") productType = os::kProductWorkstation;
                else if (type == "LANMANNT" || type == "SERVERNT") productType = os::kProductServer;
            }
        }
    }
    if (productType == os::kProductWorkstation) {
        flags |= (version.suiteMask & kSuitePersonal) != 0 ? kEditionHome : kEditionProfessional;
    } else if (productType == os::kProductServer || productType == os::kProductDomainController) {
        // The suite bits are tested in order: Datacenter, then Enterprise, then Blade. A server
        // therefore gets exactly one edition flag.
        if ((version.suiteMask & kSuiteDatacenter) != 0) flags |= kEditionDatacenter;
        else if ((version.suiteMask & kSuiteEnterprise) != 0) flags |= kEditionEnterprise;
        else if ((version.suiteMask & kSuiteBlade) != 0) flags |= kEditionWeb;
        else flags |= kEditionStandard;
    }
    return flags;
}

std::uint32_t OSInfo::VersionCode() {
    os::VersionRecord version;
    const bool extended = access_.system.ReadVersionEx(version);
    // The extended record is tried first and the basic one is the fallback; 0 means neither could
    // be read.
    if (!extended && !access_.system.ReadVersion(version)) return 0;

    auto family = [](WindowsFamily f) { return static_cast<std::uint32_t>(f) << 24; };
    switch (version.platformId) {
        case os::kPlatformWin32s: return family(WindowsFamily::Win32s);
        case os::kPlatformWindows9x: {
            if (version.majorVersion != 4) return 0;
            const char second = SecondCharacter(version.servicePack);
            if (version.minorVersion == 0) {
                // For example, Windows 95 with 'B' as the second character gives 0x02000000 |
                // 0x030000 = 0x02030000.
                return family(WindowsFamily::Windows95) | (second == 'B' || second == 'C' ? 0x030000u : 0u);
            }
            // Windows 98 with 'A' sets the same 0x030000 bits, giving 0x03030000.
            if (version.minorVersion == 10) return family(WindowsFamily::Windows98) | (second == 'A' ? 0x030000u : 0u);
            if (version.minorVersion == 90) return family(WindowsFamily::WindowsMe);
            return 0;
        }
        case os::kPlatformNT: break;
        default: return 0;
    }

    const std::uint16_t architecture = ProcessorArchitecture();
    // Without the extended record, the workstation test reuses the registry-based product type
    // through the Home and Professional flags.
    const bool workstation = extended ? version.productType == os::kProductWorkstation
                                      : (NtEditionFlags(version, false, architecture) & (kEditionProfessional | kEditionHome)) != 0;
    const std::uint32_t major = version.majorVersion;
    const std::uint32_t minor = version.minorVersion;

    // Tested before the family table because this value is returned whole, with no service-pack
    // bits added.
    if (major == 5 && minor == 2 && workstation && architecture == os::kArchitectureAmd64) return kXpProfessionalX64;

    WindowsFamily f = WindowsFamily::Unknown;
    // On the NT platform, major 4 or below is NT 4. Versions above 6.1 keep family Unknown but
    // still get their other bits.
    if (major <= 4) f = WindowsFamily::NT4;
    else if (major == 5 && minor == 0) f = WindowsFamily::Windows2000;
    else if (major == 5 && minor == 1) f = WindowsFamily::WindowsXP;
    else if (major == 5 && minor == 2) {
        if (workstation) f = WindowsFamily::WindowsXP;  // the Itanium edition of XP
        else f = access_.system.ServerR2Metric() != 0 ? WindowsFamily::Server2003R2 : WindowsFamily::Server2003;
    } else if (major == 6 && minor == 0) f = workstation ? WindowsFamily::Vista : WindowsFamily::Server2008;
    else if (major == 6 && minor == 1) f = workstation ? WindowsFamily::Windows7 : WindowsFamily::Server2008R2;

    std::uint32_t servicePack = extended ? version.servicePackMajor : ServicePackFromText(version.servicePack);
    // Only the low four bits of the service pack fit. For example, XP Professional SP2 read
    // through the extended record gives 0x07000000 | 0x010000 | 0x2000 = 0x07012000.
    std::uint32_t servicePackBits = (servicePack & 0xF) << 12;
    // SP6a needs both the exact "Service Pack 6" text and the Q246009 hotfix key; it replaces the
    // major-number bits with 0x6400.
    if (major == 4 && version.servicePack == "Service Pack 6" &&
        access_.registry.KeyExists(os::RegistryRoot::LocalMachine, kHotfixQ246009)) {
        servicePackBits = kServicePack6a;
    }
    // NtEditionFlags runs again here with the real extended flag, so on the basic record the
    // registry is read a second time.
    return family(f) | NtEditionFlags(version, extended, architecture) | servicePackBits;
}

bool OSInfo::IsAdmin() {
    const auto advapi = access_.libraries.Load("advapi32.dll");
    // If advapi32.dll or any one of the five functions is missing, the answer is false before the
    // token is read.
    if (!advapi) return false;
    for (const char* name :
         {"OpenProcessToken", "GetTokenInformation", "AllocateAndInitializeSid", "CheckTokenMembership", "FreeSid"}) {
        if (!advapi->Has(name)) return false;
    }
    std::vector<os::Sid> groups;
    if (!access_.system.ProcessTokenGroups(groups)) return false;
    // This is the built-in Administrators SID (S-1-5-32-544). The search compares whole SIDs with
    // Sid's equality operator.
    const os::Sid administrators{1, os::kSecurityNtAuthority, {os::kSecurityBuiltinDomainRid, os::kDomainAliasRidAdmins}};
    return std::find(groups.begin(), groups.end(), administrators) != groups.end();
}

bool OSInfo::ExitWindows(std::uint32_t flags) {
    // Only the NT family has a shutdown privilege to enable; on Windows 9x the request goes
    // straight out.
    if (IsNT && !access_.system.EnableShutdownPrivilege()) return false;
    return access_.system.RequestExit(flags | os::kExitForce);
}

bool OSInfo::Reboot() { return ExitWindows(os::kExitReboot); }

bool OSInfo::Shutdown() { return ExitWindows(os::kExitShutdown); }

}  // namespace common
