#pragma once
// The Windows versions the simulated machine can be: one row per version of the family table,
// with what its version records, processor, libraries and registry answer. A scenario names one
// ("win7-x64") and may then change single fields.

#include <span>
#include <string_view>

#include "sim/system/system_state.h"

namespace sim {

struct WindowsVersion {
    const char* name;
    const char* description;
    std::uint32_t platformId;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;
    const char* servicePack;
    std::uint16_t servicePackMajor;
    std::uint16_t suiteMask;
    std::uint8_t productType;
    bool extendedVersion;  // the 156-byte record is accepted
    std::uint16_t nativeArchitecture;
    bool wow64;            // the 32-bit program runs under WOW64
    int serverR2Metric;
    bool hotfixQ246009;    // NT 4 service pack 6a
    bool hasIsWow64Process;
    bool hasNativeSystemInfo;
    bool hasCheckTokenMembership;
};

std::span<const WindowsVersion> WindowsVersions();
const WindowsVersion* FindWindowsVersion(std::string_view name);

// Makes the machine that version: its version facts, its kernel32 and advapi32 exports, and the
// registry keys that version has (the product options, the SP6a hotfix key).
void ApplyWindowsVersion(const WindowsVersion& version, SystemState& system, LibraryState& libraries,
                         RegistryState& registry);

}  // namespace sim
