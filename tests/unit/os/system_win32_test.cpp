// The Win32 implementations of the system facts, the registry and the run-time binding, on the
// Windows (or Wine) the test runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/os_info.h"
#include "os/dynamic_library.h"
#include "os/registry.h"
#include "os/system_info.h"

namespace {

// A key of the test's own, removed before and after.
const std::string kTestKey = "SOFTWARE\\ZerfinTest";
// The values key sits one level below kTestKey, so the registry test can show that CreateKey makes
// a missing parent and that DeleteKey refuses a key that still holds a subkey.
const std::string kTestSubKey = kTestKey + "\\Values";

// Each registry test starts and ends with neither key present. A run that stopped halfway would
// otherwise leave keys that change the KeyExists answers of the next run.
class Win32RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // The subkey goes first because DeleteKey on the parent fails while a subkey remains, as the
    // values test shows. The results are ignored since either key may already be absent.
    void Clean() {
        os::SystemRegistry().DeleteKey(os::RegistryRoot::LocalMachine, kTestSubKey);
        os::SystemRegistry().DeleteKey(os::RegistryRoot::LocalMachine, kTestKey);
    }
};

// Reads the version twice, through the basic and the extended record, and checks that the fields
// both fill agree. It then checks the architecture against WOW64, and an OSInfo built over the
// same seams against both.
TEST(Win32SystemInfo, VersionFacts) {
    os::SystemInfo& system = os::System();
    os::VersionRecord basic;
    ASSERT_TRUE(system.ReadVersion(basic));
    EXPECT_EQ(basic.platformId, os::kPlatformNT);
    // Any NT-family system the test runs on reports a major version of at least 5.
    EXPECT_GE(basic.majorVersion, 5u);
    EXPECT_EQ(basic.servicePackMajor, 0);  // the basic record leaves the extended part empty
    EXPECT_EQ(basic.productType, 0);

    os::VersionRecord extended;
    ASSERT_TRUE(system.ReadVersionEx(extended));
    EXPECT_EQ(extended.majorVersion, basic.majorVersion);
    EXPECT_EQ(extended.minorVersion, basic.minorVersion);
    EXPECT_EQ(extended.servicePack, basic.servicePack);
    // Only the extended record fills the product type, which the basic record leaves at 0, so a
    // nonzero value shows the extended read really filled its own part.
    EXPECT_NE(extended.productType, 0);

    // A 32-bit process sees x86 even under WOW64, and WOW64 exactly where the machine is 64-bit; a
    // 64-bit process (the 64-bit test build) sees AMD64 and is never under WOW64.
    const std::uint16_t process = system.ProcessorArchitecture(false);
    bool wow64 = false;
    // The answer comes back through wow64; the return value only says whether the question could
    // be asked.
    ASSERT_TRUE(system.IsWow64Process(wow64));
    // The pointer size tells the two test builds apart: 4 bytes in the 32-bit build, 8 in the
    // 64-bit one.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(process, os::kArchitectureIntel);
        // With the flag set, the machine's own architecture is asked for. For a 32-bit process it
        // is AMD64 exactly when the process runs under WOW64.
        EXPECT_EQ(system.ProcessorArchitecture(true) == os::kArchitectureAmd64, wow64);
    } else {
        EXPECT_EQ(process, os::kArchitectureAmd64);
        EXPECT_EQ(system.ProcessorArchitecture(true), os::kArchitectureAmd64);
        EXPECT_FALSE(wow64);
    }

    // OSInfo over the real seams agrees with the records.
    common::SystemAccess access{system, os::SystemRegistry(), os::SystemLibraries()};
    // OSInfo reads through the same system, registry and library seams as the records above, so
    // its answers must match them.
    common::OSInfo info(access);
    EXPECT_TRUE(info.IsNT);
    EXPECT_EQ(info.IsWow64(), wow64);
    const std::uint32_t code = info.VersionCode();
    // The finer check applies only on a Windows 7 workstation (6.1); other versions fall into
    // other families.
    if (extended.majorVersion == 6 && extended.minorVersion == 1 && extended.productType == os::kProductWorkstation) {
        EXPECT_EQ(common::FamilyOf(code), common::WindowsFamily::Windows7);
        // The service pack major sits in bits 12 to 15 of the code. With Service Pack 1, for
        // example, (code >> 12) & 0xF gives 1.
        EXPECT_EQ((code >> 12) & 0xF, extended.servicePackMajor);
    }
    // Wine runs every program elevated: the token lists the Administrators group.
    EXPECT_TRUE(info.IsAdmin());
}

TEST(Win32SystemInfo, DirectoriesNameAndPower) {
    os::SystemInfo& system = os::System();
    std::string windows, systemDirectory, temp, program, computer;
    ASSERT_TRUE(system.WindowsDirectory(windows));
    ASSERT_TRUE(system.SystemDirectory(systemDirectory));
    ASSERT_TRUE(system.TempDirectory(temp));
    ASSERT_TRUE(system.ProgramDirectory(program));
    ASSERT_TRUE(system.ComputerName(computer));
    // rfind with position 0 is a prefix test: it returns 0 only when systemDirectory begins with
    // the whole Windows directory.
    EXPECT_EQ(systemDirectory.rfind(windows, 0), 0u) << systemDirectory << " under " << windows;
    // The two directories are pinned in opposite forms: the Windows directory without a trailing
    // backslash, the temp directory with one.
    EXPECT_NE(windows.back(), '\\');
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_FALSE(program.empty());
    // The executable's own path: in the program's folder, named like the test executable.
    std::string executable;
    ASSERT_TRUE(system.ProgramPath(executable));
    // The program folder plus a backslash must prefix the path, so the folder is a real directory
    // of the executable and not just the start of a longer name.
    EXPECT_EQ(executable.rfind(program + "\\", 0), 0u) << executable << " in " << program;
    EXPECT_NE(executable.find("os_system_win32_test"), std::string::npos) << executable;
    EXPECT_FALSE(computer.empty());
    os::PowerStatus power;
    // Reading the power status may fail on a machine without one; the field is checked only when
    // the read succeeds. The only values accepted are 0, 1 and 255.
    if (system.ReadPowerStatus(power)) {
        EXPECT_TRUE(power.acLineStatus <= 1 || power.acLineStatus == 255);
    }
}

TEST(Win32SystemInfo, NamedMutexLivesWithItsObject) {
    os::SystemInfo& system = os::System();
    // The steady-clock count makes the name differ between runs, so a mutex left by another
    // process cannot make the first check fail.
    const std::string name =
        "ZerfinTestMutex" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // The name is checked first, so the later true answer can only come from the mutex this test
    // creates.
    EXPECT_FALSE(system.MutexExists(name));
    {
        auto mutex = system.CreateNamedMutex(name);
        ASSERT_NE(mutex, nullptr);
        EXPECT_TRUE(system.MutexExists(name));
    }
    // Leaving the block destroys the returned object. Once no handle remains, the named mutex is
    // gone and MutexExists answers false again.
    EXPECT_FALSE(system.MutexExists(name));
}

TEST(Win32Libraries, BindsByNameAndFailsForMissingOnes) {
    // The name is given here without an extension and below with ".dll"; Load must bind both
    // forms.
    auto kernel = os::SystemLibraries().Load("kernel32");
    ASSERT_NE(kernel, nullptr);
    EXPECT_TRUE(kernel->Has("GetNativeSystemInfo"));
    EXPECT_TRUE(kernel->Has("IsWow64Process"));
    EXPECT_FALSE(kernel->Has("NoSuchEntryPoint"));
    auto advapi = os::SystemLibraries().Load("advapi32.dll");
    ASSERT_NE(advapi, nullptr);
    for (const char* name : {"OpenProcessToken", "GetTokenInformation", "AllocateAndInitializeSid",
                             "CheckTokenMembership", "FreeSid"}) {
        EXPECT_TRUE(advapi->Has(name)) << name;
    }
    // A library that cannot be found gives a null pointer, not a thrown error.
    EXPECT_EQ(os::SystemLibraries().Load("zerfin-no-such-library.dll"), nullptr);
}

TEST_F(Win32RegistryTest, ValuesWrittenAndReadBackUnderLocalMachine) {
    os::Registry& registry = os::SystemRegistry();
    EXPECT_FALSE(registry.KeyExists(os::RegistryRoot::LocalMachine, kTestSubKey));
    EXPECT_EQ(registry.OpenKey(os::RegistryRoot::LocalMachine, kTestSubKey, os::RegistryAccess::Read), nullptr);
    {
        auto key = registry.CreateKey(os::RegistryRoot::LocalMachine, kTestSubKey);  // parent created too
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->Write("DisplayName", os::RegistryValue::String("Updex")));
        // The non-ASCII text checks that a UTF-8 string survives the write to the registry and the
        // read back unchanged.
        EXPECT_TRUE(key->Write("Chinese", os::RegistryValue::String("重新啟動警告")));
        EXPECT_TRUE(key->Write("ImagePath", os::RegistryValue::ExpandString("\\??\\%SystemRoot%\\drivers\\x.sys")));
        EXPECT_TRUE(key->Write("Start", os::RegistryValue::Dword(3)));
        EXPECT_TRUE(key->Write("BootExecute", os::RegistryValue::MultiString({"autocheck autochk *", "NtKorvet FW.bin"})));
        EXPECT_TRUE(key->Write("Blob", os::RegistryValue::Binary({0, 1, 2, 0xFF})));
    }
    EXPECT_TRUE(registry.KeyExists(os::RegistryRoot::LocalMachine, kTestKey));

    auto key = registry.OpenKey(os::RegistryRoot::LocalMachine, kTestSubKey, os::RegistryAccess::Read);
    ASSERT_NE(key, nullptr);
    const std::pair<const char*, os::RegistryValue> expected[] = {
        {"DisplayName", os::RegistryValue::String("Updex")},
        {"Chinese", os::RegistryValue::String("重新啟動警告")},
        {"ImagePath", os::RegistryValue::ExpandString("\\??\\%SystemRoot%\\drivers\\x.sys")},
        {"Start", os::RegistryValue::Dword(3)},
        {"BootExecute", os::RegistryValue::MultiString({"autocheck autochk *", "NtKorvet FW.bin"})},
        {"Blob", os::RegistryValue::Binary({0, 1, 2, 0xFF})},
    };
    // RegistryValue's operator== compares what each value holds, so a value read back under the
    // wrong type or with changed contents fails here.
    for (const auto& [name, value] : expected) {
        os::RegistryValue read;
        ASSERT_TRUE(key->Read(name, read)) << name;
        EXPECT_TRUE(read == value) << name;
    }
    // All six values are still present; Blob is deleted only below.
    EXPECT_EQ(key->ValueNames().size(), 6u);
    os::RegistryValue missing = os::RegistryValue::Dword(9);
    // A failed Read leaves its output as it was: the Dword 9 set beforehand is still there
    // afterwards.
    EXPECT_FALSE(key->Read("NoSuchValue", missing));
    EXPECT_EQ(missing.number, 9u);
    // Writing through a key opened with RegistryAccess::Read fails.
    EXPECT_FALSE(key->Write("ReadOnly", os::RegistryValue::Dword(1)));  // opened for reading

    auto writable = registry.OpenKey(os::RegistryRoot::LocalMachine, kTestSubKey, os::RegistryAccess::ReadWrite);
    ASSERT_NE(writable, nullptr);
    EXPECT_TRUE(writable->DeleteValue("Blob"));
    // Deleting the same value a second time fails because it no longer exists.
    EXPECT_FALSE(writable->DeleteValue("Blob"));
    // Both handles are released before the keys they point into are deleted.
    key.reset();
    writable.reset();

    // DeleteKey does not delete recursively: the parent fails while Values exists, and the parent
    // itself is left to the fixture's Clean.
    EXPECT_FALSE(registry.DeleteKey(os::RegistryRoot::LocalMachine, kTestKey));  // still has a subkey
    EXPECT_TRUE(registry.DeleteKey(os::RegistryRoot::LocalMachine, kTestSubKey));
    EXPECT_FALSE(registry.KeyExists(os::RegistryRoot::LocalMachine, kTestSubKey));
}

}  // namespace
