#pragma once
// What the program asks about the running Windows (platform, version family, WOW64,
// administrator rights) and the forced restart or shutdown that ends an update. Construction
// is cheap and has no lasting effect: the main window keeps one, and the drive object, the
// completion and the reboot dialogs make their own short-lived ones.
//
// Entry points that older systems lack are bound at run time by name: IsWow64Process and
// GetNativeSystemInfo from "kernel32", and the five security functions of the administrator test
// from "advapi32.dll". A missing one makes its query answer the safe default at once.

#include <cstdint>
#include <string>

#include "os/dynamic_library.h"
#include "os/registry.h"
#include "os/system_info.h"

// winuser.h defines ExitWindows as a function-like macro; the operation keeps its own name here.
#ifdef ExitWindows
#undef ExitWindows
#endif

namespace common {

// The operating-system seams OSInfo and its users work through: the real ones in zerfin.exe,
// the simulated machine's in zerfin-sim and the tests.
struct SystemAccess {
    os::SystemInfo& system;
    os::Registry& registry;
    os::LibraryLoader& libraries;
};

// Version code families (the top byte of OSInfo::VersionCode).
enum class WindowsFamily : std::uint8_t {
    Unknown = 0x00,
    Win32s = 0x01,
    Windows95 = 0x02,
    Windows98 = 0x03,
    WindowsMe = 0x04,
    NT4 = 0x05,
    Windows2000 = 0x06,
    WindowsXP = 0x07,
    Server2003 = 0x08,
    Server2003R2 = 0x09,
    Vista = 0x0A,
    Server2008 = 0x0C,
    Server2008R2 = 0x0D,
    Windows7 = 0x0E,
};

// Edition flags of the version code (bits 16..23 and 0..3); nothing in the program reads them.
inline constexpr std::uint32_t kEditionProfessional = 0x01u << 16;
inline constexpr std::uint32_t kEditionHome = 0x02u << 16;
inline constexpr std::uint32_t kEditionStandard = 0x04u << 16;
inline constexpr std::uint32_t kEditionEnterprise = 0x08u << 16;
inline constexpr std::uint32_t kEditionDatacenter = 0x10u << 16;
inline constexpr std::uint32_t kEditionWeb = 0x20u << 16;
inline constexpr std::uint32_t kEdition64Bit = 0x1u;
// Service pack 6a of NT 4 in the service-pack bits (12..15 hold the major number otherwise).
inline constexpr std::uint32_t kServicePack6a = 0x6400u;
// Windows XP Professional x64 Edition, as one whole code.
inline constexpr std::uint32_t kXpProfessionalX64 = 0x07010001u;

inline WindowsFamily FamilyOf(std::uint32_t versionCode) { return static_cast<WindowsFamily>(versionCode >> 24); }

class OSInfo {
public:
    // Reads the basic version record: IsNT and IsNT4 are set from it (both false when the
    // system refuses).
    explicit OSInfo(const SystemAccess& access);

    bool IsNT = false;   // the NT family
    bool IsNT4 = false;  // NT family, major version 4

    // The process runs under WOW64 (a 32-bit program on 64-bit Windows). False when
    // IsWow64Process does not exist or fails.
    bool IsWow64();

    // The version code: family in the top byte, edition flags in bits 16..23 and 0..3, the
    // service-pack major number in bits 12..15 (0x6400 for NT 4 SP6a). 0 when the version cannot
    // be read; a version outside the family table has family 0 and keeps its other bits.
    std::uint32_t VersionCode();

    // The process token lists the built-in Administrators group (its attributes are not looked
    // at, so a non-elevated administrator under UAC counts). False when any of the five
    // security functions is missing or the token cannot be read.
    bool IsAdmin();

    // Forced ExitWindowsEx with `flags` (EWX_FORCE added); on NT the shutdown privilege is
    // enabled first and its failure answers false.
    bool ExitWindows(std::uint32_t flags);
    bool Reboot();    // EWX_REBOOT | EWX_FORCE = 6
    bool Shutdown();  // EWX_SHUTDOWN | EWX_FORCE = 5

private:
    std::uint16_t ProcessorArchitecture();
    std::uint32_t NtEditionFlags(const os::VersionRecord& version, bool extended, std::uint16_t architecture);

    SystemAccess access_;
};

}  // namespace common
