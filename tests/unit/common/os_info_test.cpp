// OSInfo on the simulated machine: the version code of every family, WOW64, the administrator
// test, the forced restart and shutdown; the power and administrator rules; the uninstall entry.
#include <gtest/gtest.h>

#include "app/preflight.h"
#include "app/uninstall_entry.h"
#include "common/os_info.h"
#include "sim/system/sim_system.h"
#include "sim/system/windows_versions.h"
#include "tests/support/simulated_system.h"

namespace {

// The SimulatedSystem base provides machine, libraries, registryState, system, systemInfo and
// registry, which all tests below use.
class OsInfoTest : public ::testing::Test, protected testing_support::SimulatedSystem {
protected:
    // Looks up a named version row, applies it to the machine, libraries and registry, and then
    // sets administrator token groups, so every test begins as an administrator. The ASSERT inside
    // this void helper only returns from the helper, not from the test.
    void Become(const char* version) {
        const sim::WindowsVersion* row = sim::FindWindowsVersion(version);
        ASSERT_NE(row, nullptr) << version;
        sim::ApplyWindowsVersion(*row, machine, libraries, registryState);
        machine.tokenGroups = sim::AdministratorTokenGroups();
    }

};

// As these cases show, the family sits in the top byte and the service pack in 0xFF00 (SP3 gives
// 0x3000, SP6a gives 0x6400). Edition flags are ORed in, and 64-bit systems add kEdition64Bit.
TEST_F(OsInfoTest, VersionCodeOfEveryFamily) {
    struct Case {
        const char* version;
        std::uint32_t code;
        bool nt, nt4, wow64;
    } cases[] = {
        {"win32s", 0x01000000, false, false, false},
        {"win95", 0x02000000, false, false, false},
        {"win95-osr2", 0x02030000, false, false, false},
        {"win95-osr25", 0x02030000, false, false, false},
        {"win98", 0x03000000, false, false, false},
        {"win98-se", 0x03030000, false, false, false},
        {"winme", 0x04000000, false, false, false},
        // NT 4 before SP6 has no extended record: the product type comes from the registry.
        {"nt4-sp5", 0x05000000 | common::kEditionProfessional | 0x5000, true, true, false},
        {"nt4-sp6", 0x05000000 | common::kEditionProfessional | 0x6000, true, true, false},
        {"nt4-sp6a", 0x05000000 | common::kEditionProfessional | 0x6400, true, true, false},
        {"win2000-sp4", 0x06000000 | common::kEditionProfessional | 0x4000, true, false, false},
        {"xp-sp3", 0x07000000 | common::kEditionProfessional | 0x3000, true, false, false},
        {"xp-home-sp2", 0x07000000 | common::kEditionHome | 0x2000, true, false, false},
        {"xp-x64", 0x07010001, true, false, true},
        {"server2003-sp2", 0x08000000 | common::kEditionStandard | 0x2000, true, false, false},
        {"server2003-r2", 0x09000000 | common::kEditionEnterprise | 0x2000, true, false, false},
        {"vista-sp2", 0x0A000000 | common::kEditionProfessional | 0x2000, true, false, false},
        {"server2008-sp2", 0x0C000000 | common::kEditionStandard | 0x2000, true, false, false},
        {"server2008r2-sp1", 0x0D000000 | common::kEditionStandard | 0x1000 | common::kEdition64Bit, true, false, true},
        {"win7-sp1", 0x0E000000 | common::kEditionProfessional | 0x1000, true, false, false},
        {"win7-x64", 0x0E000000 | common::kEditionProfessional | 0x1000 | common::kEdition64Bit, true, false, true},
        // Newer systems answer 6.2 without a manifest: outside the table, family 0.
        {"win10-x64", common::kEditionProfessional | common::kEdition64Bit, true, false, true},
    };
    // Each case resets the machine, libraries and registry before Become, so exports or registry
    // values left by one version cannot leak into the next.
    for (const Case& c : cases) {
        sim::SystemState fresh;
        machine = fresh;
        libraries = {};
        registryState = {};
        Become(c.version);
        common::OSInfo info(system);
        // On failure, the actual code is printed in hex to make the family and service-pack bytes
        // readable.
        EXPECT_EQ(info.VersionCode(), c.code) << c.version << " gave 0x" << std::hex << info.VersionCode();
        EXPECT_EQ(info.IsNT, c.nt) << c.version;
        EXPECT_EQ(info.IsNT4, c.nt4) << c.version;
        EXPECT_EQ(info.IsWow64(), c.wow64) << c.version;
    }
    // 0x0B never occurs.
    for (const sim::WindowsVersion& version : sim::WindowsVersions()) {
        // Only the machine is reset in this sweep. The check is that no listed version ever yields
        // family byte 0x0B.
        machine = {};
        Become(version.name);
        EXPECT_NE(common::FamilyOf(common::OSInfo(system).VersionCode()), static_cast<common::WindowsFamily>(0x0B));
    }
}

// Without the extended record, the product type still comes from the registry. Clearing the
// registry drops the edition bits and leaves 0x07003000. An unreadable version gives 0 and IsNT
// false.
TEST_F(OsInfoTest, VersionCodeFallsBackToTheBasicRecordAndToZero) {
    Become("xp-sp3");
    machine.extendedVersion = false;  // service pack from the text, product type from the registry
    EXPECT_EQ(common::OSInfo(system).VersionCode(), 0x07000000u | common::kEditionProfessional | 0x3000);
    registryState = {};               // and no product options either
    EXPECT_EQ(common::OSInfo(system).VersionCode(), 0x07003000u);
    machine.versionReadable = false;
    common::OSInfo unreadable(system);
    EXPECT_EQ(unreadable.VersionCode(), 0u);
    EXPECT_FALSE(unreadable.IsNT);
}

// Masking with 0xFF00 isolates the service-pack bits. Replacing the row's text with "Service Pack
// 6a" brings them down to 0x6000, so a 6a-looking text alone does not produce 0x6400.
TEST_F(OsInfoTest, ServicePack6WithoutTheHotfixKeyIsNot6a) {
    Become("nt4-sp6a");
    EXPECT_EQ(common::OSInfo(system).VersionCode() & 0xFF00u, 0x6400u);
    machine.version.servicePack = "Service Pack 6a";  // only the exact text counts
    EXPECT_EQ(common::OSInfo(system).VersionCode() & 0xFF00u, 0x6000u);
}

// The same info object answers differently as the machine changes, so IsWow64 is evaluated on each
// call. A failing call and a removed IsWow64Process export each make it false.
TEST_F(OsInfoTest, Wow64NeedsItsEntryPointAndASuccessfulCall) {
    Become("win7-x64");
    common::OSInfo info(system);
    EXPECT_TRUE(info.IsWow64());
    machine.wow64CallFails = true;
    EXPECT_FALSE(info.IsWow64());
    machine.wow64CallFails = false;
    libraries.exports["kernel32.dll"].erase("IsWow64Process");
    EXPECT_FALSE(info.IsWow64());
    // Without GetNativeSystemInfo the process's own view (x86) is all there is: not XP x64 then.
    Become("xp-x64");
    libraries.exports["kernel32.dll"].erase("GetNativeSystemInfo");
    EXPECT_EQ(common::FamilyOf(common::OSInfo(system).VersionCode()), common::WindowsFamily::WindowsXP);
}

// The administrator test needs a readable token, the builtin group and all five advapi32 exports
// checked below. Removing any single one of them, or the whole library, gives false. NT 4 is never
// an administrator.
TEST_F(OsInfoTest, IsAdminLooksForTheBuiltinAdministratorsGroup) {
    Become("xp-sp3");
    EXPECT_TRUE(common::OSInfo(system).IsAdmin());
    machine.tokenGroups = sim::StandardUserTokenGroups();  // a domain RID 544 is not the group
    EXPECT_FALSE(common::OSInfo(system).IsAdmin());
    machine.tokenGroups = sim::AdministratorTokenGroups();
    machine.tokenReadable = false;
    EXPECT_FALSE(common::OSInfo(system).IsAdmin());
    machine.tokenReadable = true;
    for (const char* missing : {"OpenProcessToken", "GetTokenInformation", "AllocateAndInitializeSid",
                                "CheckTokenMembership", "FreeSid"}) {
        // The library state is saved and restored around each removal, so exactly one export is
        // absent per iteration.
        sim::LibraryState saved = libraries;
        libraries.exports["advapi32.dll"].erase(missing);
        EXPECT_FALSE(common::OSInfo(system).IsAdmin()) << missing;
        libraries = saved;
    }
    libraries.exports.erase("advapi32.dll");
    EXPECT_FALSE(common::OSInfo(system).IsAdmin());
    // NT 4 lacks CheckTokenMembership: never an administrator.
    Become("nt4-sp6a");
    EXPECT_FALSE(common::OSInfo(system).IsAdmin());
}

// Reboot and then Shutdown record exit requests 6 and 5 in that order. Without the shutdown
// privilege, Reboot fails and records nothing. A refused ExitWindows makes Shutdown fail.
TEST_F(OsInfoTest, ForcedRestartAndShutdown) {
    Become("win7-sp1");
    common::OSInfo info(system);
    EXPECT_TRUE(info.Reboot());
    EXPECT_TRUE(info.Shutdown());
    EXPECT_EQ(machine.exitRequests, (std::vector<std::uint32_t>{6, 5}));

    // The record is cleared so the empty check below sees only this Reboot.
    machine.exitRequests.clear();
    machine.shutdownPrivilegeHeld = false;
    EXPECT_FALSE(info.Reboot());
    EXPECT_TRUE(machine.exitRequests.empty());

    machine.shutdownPrivilegeHeld = true;
    machine.exitWindowsAccepted = false;
    EXPECT_FALSE(info.Shutdown());

    // Windows 98 has no privileges to enable.
    Become("win98");
    machine.exitWindowsAccepted = true;
    machine.shutdownPrivilegeHeld = false;
    // On Windows 98, ExitWindows succeeds without the privilege and records only the reboot
    // request 6.
    EXPECT_TRUE(common::OSInfo(system).ExitWindows(os::kExitReboot));
    EXPECT_EQ(machine.exitRequests, std::vector<std::uint32_t>{6});
}

// A run is refused only when the status is readable, the AC status is exactly 0 and the battery
// flag is exactly 2 or 4. Flags 6 and 10 contain those bits yet pass, so the whole value is
// compared. AC 255 is not treated as 0.
TEST_F(OsInfoTest, PowerRuleRefusesExactlyLowOrCriticalBatteryOnBatteryPower) {
    struct Case {
        bool readable;
        std::uint8_t ac, flag;
        bool refused;
    } cases[] = {
        {true, 0, 2, true},     {true, 0, 4, true},    {true, 0, 1, false},   {true, 0, 8, false},
        {true, 0, 6, false},    {true, 0, 10, false},  {true, 0, 128, false}, {true, 0, 255, false},
        {true, 1, 2, false},    {true, 1, 4, false},   {true, 255, 4, false}, {false, 0, 2, false},
    };
    for (const Case& c : cases) {
        machine.powerReadable = c.readable;
        machine.power = {c.ac, c.flag};
        // The streamed values name the failing row, and the bytes are cast to int so they print as
        // numbers.
        EXPECT_EQ(app::PowerRefusesRun(systemInfo), c.refused)
            << "readable " << c.readable << " ac " << int(c.ac) << " flag " << int(c.flag);
    }
}

// A run is refused for a non-administrator on NT, or for open error 5, unless the check is
// skipped, which overrides both. Error 2 never refuses, and on Windows 98 only the open error
// counts.
TEST_F(OsInfoTest, AdministratorRule) {
    struct Case {
        const char* version;
        bool administrator, skip;
        std::uint32_t lastOpenError;
        bool refused;
    } cases[] = {
        {"xp-sp3", true, false, 0, false},
        {"xp-sp3", false, false, 0, true},   // a standard user on XP
        {"xp-sp3", false, true, 0, false},   // unless the check is skipped
        {"xp-sp3", true, false, 5, true},    // a drive that refused to open
        {"xp-sp3", true, true, 5, false},
        {"win7-sp1", true, false, 2, false}, // other open errors do not refuse
        {"win98", false, false, 0, false},   // no token on 9x: only the open error counts
        {"win98", false, false, 5, true},
    };
    for (const Case& c : cases) {
        Become(c.version);
        // The token groups are set after Become, because Become always resets them to
        // administrator.
        machine.tokenGroups = c.administrator ? sim::AdministratorTokenGroups() : sim::StandardUserTokenGroups();
        common::FlashOptions options;
        options.SkipAdminCheck = c.skip;
        common::OSInfo info(system);
        EXPECT_EQ(app::AdministratorRefusesRun(options, c.lastOpenError, info), c.refused)
            << c.version << " admin " << c.administrator << " skip " << c.skip << " error " << c.lastOpenError;
    }
}

// Registering twice leaves one key with exactly two values, DisplayName and UninstallString, both
// "Updex", so a rewrite replaces values instead of adding them.
TEST_F(OsInfoTest, UninstallEntryIsWrittenAndRewritten) {
    const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Updex";
    app::RegisterUninstallEntry(registry);
    app::RegisterUninstallEntry(registry);
    ASSERT_TRUE(registryState.HasKey(os::RegistryRoot::LocalMachine, key));
    const auto* name = registryState.Find(os::RegistryRoot::LocalMachine, key, "DisplayName");
    const auto* uninstall = registryState.Find(os::RegistryRoot::LocalMachine, key, "UninstallString");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(uninstall, nullptr);
    EXPECT_EQ(*name, os::RegistryValue::String("Updex"));
    EXPECT_EQ(*uninstall, os::RegistryValue::String("Updex"));
    // Counts the key's values through the simulated registry's own key name.
    EXPECT_EQ(registryState.keys[sim::RegistryState::KeyName(os::RegistryRoot::LocalMachine, key)].values.size(), 2u);
}

// With HKEY_LOCAL_MACHINE not writable, the call returns normally and creates no key.
TEST_F(OsInfoTest, UninstallEntryErrorsAreIgnored) {
    registryState.localMachineWritable = false;  // a standard user
    app::RegisterUninstallEntry(registry);
    EXPECT_FALSE(registryState.HasKey(os::RegistryRoot::LocalMachine,
                                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Updex"));
}

}  // namespace
