// The port-I/O wrapper on the simulated machine: putting the kit's files, registry entry and
// service in place, the test access, the ways it ends unusable (and says why), and the service
// taken back at the end when the run added it.

#include <gtest/gtest.h>

#include "common/port_io_kit_area.h"
#include "lowlevel/nt_port.h"
#include "lowlevel/nt_port_access.h"
#include "lowlevel/port_atapi.h"
#include "sim/machine.h"
#include "unit/lowlevel/port_fixture.h"

namespace lowlevel::testing {
namespace {

constexpr char kDll[] = "C:\\WINDOWS\\system32\\ntport.dll";
constexpr char kDriver[] = "C:\\WINDOWS\\system32\\drivers\\zntport.sys";

class NtPortTest : public ::testing::Test {
protected:
    NtPortTest() { machine.portBus().AddChannel(kPrimary).Attach(0, Atapi(), machine.clock()); }

    std::unique_ptr<TNtPort> Make() {
        return std::make_unique<TNtPort>(
            NtPortSeams{machine.System(), machine.Registry(), machine.Files(), machine.Services(), machine.portIoLibrary()},
            PortIoKitFiles{dll, driver});
    }
    bool ServiceRuns() {
        os::ServiceState state = os::ServiceState::Stopped;
        return machine.Services().Query("zntport", state) && state == os::ServiceState::Running;
    }
    // Finds the unit through the wrapper, as the port back-end's detection does.
    bool FindsUnit(TNtPort& ports) {
        PortEngineState state;
        PortAtapi atapi(ports, machine.clock(), state);
        std::array<char, 256> identity{};
        return atapi.ProbeDevice(kPrimary, kMasterSelect, identity);
    }

    sim::Machine machine;
    std::vector<std::uint8_t> dll = std::vector<std::uint8_t>(65536, 0x4D);
    std::vector<std::uint8_t> driver = std::vector<std::uint8_t>(6080, 0x5A);
};

TEST_F(NtPortTest, AFreshNtMachineGetsFilesRegistryEntryAndRunningService) {
    auto ports = Make();
    EXPECT_EQ(machine.portIoLibrary().LoadedPath(), kDll) << "the library is loaded by its full path";
    ASSERT_TRUE(ports->Usable()) << ports->Failure();
    EXPECT_EQ(ports->Failure(), "");
    EXPECT_EQ(machine.Files().Get(kDll), dll);
    EXPECT_EQ(machine.Files().Get(kDriver), driver);

    auto key = machine.Registry().OpenKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey, os::RegistryAccess::Read);
    ASSERT_NE(key, nullptr);
    const std::pair<const char*, os::RegistryValue> expected[] = {
        {"Type", os::RegistryValue::Dword(1)},
        {"Start", os::RegistryValue::Dword(3)},  // demand start, never at boot
        {"ErrorControl", os::RegistryValue::Dword(1)},
        {"DisplayName", os::RegistryValue::String("NTPort Library Driver")},
        {"ImagePath", os::RegistryValue::ExpandString("\\??\\C:\\WINDOWS\\system32\\drivers\\zntport.sys")},
    };
    for (const auto& [name, value] : expected) {
        os::RegistryValue read;
        ASSERT_TRUE(key->Read(name, read)) << name;
        EXPECT_EQ(read, value) << name;
    }

    os::ServiceConfig service;
    ASSERT_TRUE(machine.Services().Find("zntport", service));
    EXPECT_EQ(service.displayName, "NTPort Library Driver");
    EXPECT_EQ(service.binaryPath, "System32\\Drivers\\zntport.sys");
    EXPECT_EQ(service.serviceType, 1u);
    EXPECT_EQ(service.startType, 3u);
    EXPECT_EQ(service.errorControl, 0u);
    EXPECT_TRUE(ServiceRuns());
    EXPECT_TRUE(FindsUnit(*ports));
}

TEST_F(NtPortTest, ALibraryOfAnotherSizeIsReplaced) {
    machine.Files().Put(kDll, std::vector<std::uint8_t>(1000, 1));
    machine.Files().Put(kDriver, driver);
    auto ports = Make();
    EXPECT_TRUE(ports->Usable()) << ports->Failure();
    EXPECT_EQ(machine.Files().Get(kDll), dll);
    EXPECT_TRUE(ServiceRuns()) << "a written file has the service created and started";
}

// A file is reused only when it holds the program's own copy byte for byte: one of the right size
// and other content (a planted library or driver) is written over, wherever the difference lies.
TEST_F(NtPortTest, AFileOfTheRightSizeButOtherContentIsReplaced) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{40000}, std::size_t{65535}}) {
        sim::Machine fresh;
        std::vector<std::uint8_t> planted = dll;
        planted[at] ^= 0xFF;
        fresh.Files().Put(kDll, planted);
        std::vector<std::uint8_t> plantedDriver = driver;
        plantedDriver[at % driver.size()] ^= 0x01;
        fresh.Files().Put(kDriver, plantedDriver);
        TNtPort ports({fresh.System(), fresh.Registry(), fresh.Files(), fresh.Services(), fresh.portIoLibrary()},
                      PortIoKitFiles{dll, driver});
        EXPECT_TRUE(ports.Usable()) << at << ": " << ports.Failure();
        EXPECT_EQ(fresh.Files().Get(kDll), dll) << "the library differing at " << at;
        EXPECT_EQ(fresh.Files().Get(kDriver), driver) << "the driver differing at " << at % driver.size();
    }
}

// A differing file that cannot be written over is not used: the wrapper fails rather than load it.
TEST_F(NtPortTest, ADifferingFileThatCannotBeReplacedIsRefused) {
    machine.Files().Put(kDll, std::vector<std::uint8_t>(65536, 7));
    machine.Files().SetReadOnly(kDll, true);
    auto ports = Make();
    EXPECT_FALSE(ports->Usable());
    EXPECT_NE(ports->Failure().find("\"ntport.dll\" cannot be written to the system directory"), std::string::npos)
        << ports->Failure();
    EXPECT_EQ(machine.portIoLibrary().Loads(), 0) << "the file there is never loaded";
}

// Files that already hold the kit are kept; the service the run needs is created and started,
// and the test access decides.
TEST_F(NtPortTest, FilesInPlaceAreKeptAndTheServiceIsStillStarted) {
    machine.Files().Put(kDll, dll);
    machine.Files().Put(kDriver, driver);
    machine.Files().SetReadOnly(kDll, true);  // a rewrite would fail
    machine.Files().SetReadOnly(kDriver, true);
    auto ports = Make();
    EXPECT_TRUE(ports->Usable()) << ports->Failure();
    EXPECT_TRUE(ServiceRuns());
    EXPECT_TRUE(FindsUnit(*ports));

    // A driver that does not start leaves the wrapper unusable, and the run log hears both why.
    ports.reset();
    machine.Services().SetStartFails("zntport", true);
    ports = Make();
    EXPECT_FALSE(ports->Usable());
    EXPECT_NE(ports->Failure().find("driver does not run"), std::string::npos) << ports->Failure();
    EXPECT_NE(ports->Failure().find("the service \"zntport\" does not start (error 1058)"), std::string::npos)
        << ports->Failure();
    EXPECT_FALSE(FindsUnit(*ports));
}

// What the run added is taken back when the wrapper goes: the service stopped and deleted, its
// key removed, even when the wrapper ended unusable. The files stay for the next run.
TEST_F(NtPortTest, AServiceTheRunCreatedIsGoneAfterwards) {
    struct Case {
        const char* what;
        const char* missingEntryPoint;
    };
    for (const Case& c : {Case{"a usable kit", ""}, Case{"a library that fails to bind", "GetLastState"}}) {
        sim::Machine fresh;
        fresh.portIoLibrary().SetMissingEntryPoint(c.missingEntryPoint);
        {
            TNtPort ports({fresh.System(), fresh.Registry(), fresh.Files(), fresh.Services(), fresh.portIoLibrary()},
                          PortIoKitFiles{dll, driver});
            EXPECT_EQ(ports.Usable(), *c.missingEntryPoint == '\0') << c.what << ": " << ports.Failure();
            os::ServiceState state{};
            EXPECT_TRUE(fresh.Services().Query("zntport", state)) << c.what;
        }
        os::ServiceConfig service;
        EXPECT_FALSE(fresh.Services().Find("zntport", service)) << c.what;
        EXPECT_FALSE(fresh.Registry().KeyExists(os::RegistryRoot::LocalMachine, kNtPortServiceKey)) << c.what;
        EXPECT_EQ(fresh.Services().ReportSections(), "") << c.what;
        EXPECT_TRUE(fresh.Files().Exists(kDll)) << c.what;
        EXPECT_TRUE(fresh.Files().Exists(kDriver)) << c.what;
    }
}

// A service the machine had before the run is left as it was: kept, and stopped again when the
// run had to start it, running still when it was running.
TEST_F(NtPortTest, AServiceThatWasThereBeforeIsLeftAsItWas) {
    for (const os::ServiceState before : {os::ServiceState::Stopped, os::ServiceState::Running}) {
        sim::Machine fresh;
        fresh.portBus().AddChannel(kPrimary).Attach(0, Atapi(), fresh.clock());
        fresh.Services().Add({.name = "zntport", .displayName = "NTPort Library Driver",
                              .binaryPath = "System32\\Drivers\\zntport.sys", .serviceType = 1, .startType = 3},
                             before);
        {
            TNtPort ports({fresh.System(), fresh.Registry(), fresh.Files(), fresh.Services(), fresh.portIoLibrary()},
                          PortIoKitFiles{dll, driver});
            EXPECT_TRUE(ports.Usable()) << ports.Failure();
        }
        os::ServiceState state{};
        ASSERT_TRUE(fresh.Services().Query("zntport", state)) << "the service existed before the run";
        EXPECT_EQ(state, before);
    }

    // An existing service key alone marks the service as the machine's own as well.
    auto key = machine.Registry().CreateKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
    key->Write("Start", os::RegistryValue::Dword(3));
    key.reset();
    Make().reset();
    EXPECT_TRUE(machine.Registry().KeyExists(os::RegistryRoot::LocalMachine, kNtPortServiceKey));
    os::ServiceConfig service;
    EXPECT_TRUE(machine.Services().Find("zntport", service));
}

TEST_F(NtPortTest, AnExistingServiceKeyIsLeftUntouched) {
    auto key = machine.Registry().CreateKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
    key->Write("Start", os::RegistryValue::Dword(4));
    key.reset();
    Make();
    key = machine.Registry().OpenKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey, os::RegistryAccess::Read);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"Start"});
}

TEST_F(NtPortTest, The9xFamilyGetsTheLibraryOnly) {
    machine.systemState().version.platformId = os::kPlatformWindows9x;
    machine.systemState().systemDirectory = "C:\\WINDOWS\\SYSTEM";
    driver.clear();  // a 9x program needs no driver
    auto ports = Make();
    EXPECT_TRUE(ports->Usable()) << ports->Failure();
    EXPECT_TRUE(machine.Files().Exists("C:\\WINDOWS\\SYSTEM\\ntport.dll"));
    EXPECT_FALSE(machine.Files().Exists("C:\\WINDOWS\\SYSTEM\\drivers\\zntport.sys"));
    EXPECT_FALSE(machine.Registry().KeyExists(os::RegistryRoot::LocalMachine, kNtPortServiceKey));
    os::ServiceConfig service;
    EXPECT_FALSE(machine.Services().Find("zntport", service));
}

TEST_F(NtPortTest, UnusableCasesSayWhy) {
    struct Case {
        const char* what;
        bool packed;
        bool dllWriteFails;
        const char* missingEntryPoint;
        const char* failure;
    };
    const Case cases[] = {
        {"a program packed without the kit", false, false, "", "not packed into the program"},
        {"a library that cannot be written", true, true, "", "cannot be written"},
        {"a library without one of the five entry points", true, false, "OutportW", "no entry point \"OutportW\""},
    };
    for (const Case& c : cases) {
        sim::Machine fresh;
        fresh.portBus().AddChannel(kPrimary).Attach(0, Atapi(), fresh.clock());
        sim::SimPortIoLibrary& kit = fresh.portIoLibrary();
        kit.SetMissingEntryPoint(c.missingEntryPoint);
        if (c.dllWriteFails) fresh.Files().SetReadOnly(kDll, true);
        const std::vector<std::uint8_t> none;
        TNtPort ports({fresh.System(), fresh.Registry(), fresh.Files(), fresh.Services(), kit},
                      c.packed ? PortIoKitFiles{dll, driver} : PortIoKitFiles{none, none});
        EXPECT_FALSE(ports.Usable()) << c.what;
        EXPECT_NE(ports.Failure().find(c.failure), std::string::npos) << c.what << ": " << ports.Failure();
        EXPECT_EQ(ports.ReadByte(0x1F7), 0) << c.what;
        EXPECT_EQ(ports.ReadWord(0x1F0), 0) << c.what;
        EXPECT_EQ(kit.Loads(), c.packed && !c.dllWriteFails ? 1 : 0) << c.what;
    }
}

TEST_F(NtPortTest, TheRunLogHearsWhetherThePortsCanBeReached) {
    auto area = std::make_unique<common::PortIoKitArea>();
    common::FillEmptyPortIoKitArea(*area);
    NtPortAccess access({machine.System(), machine.Registry(), machine.Files(), machine.Services(), machine.portIoLibrary()},
                        area.get());
    std::vector<std::string> log;
    const auto logLine = [&log](const std::string& line) { log.push_back(line); };
    EXPECT_FALSE(access.Open(logLine)->Usable());
    EXPECT_EQ(log, std::vector<std::string>{"PORTIO=0 the port-I/O kit is not packed into the program"});
    EXPECT_FALSE(machine.Files().Exists(kDll)) << "nothing is installed without the kit";

    ASSERT_TRUE(common::SetKitFileImage(*area, common::KitFile::Library, dll));
    ASSERT_TRUE(common::SetKitFileImage(*area, common::KitFile::Driver, driver));
    log.clear();
    EXPECT_TRUE(access.Open(logLine)->Usable());
    EXPECT_EQ(log, std::vector<std::string>{"PORTIO=1"});
}

}  // namespace
}  // namespace lowlevel::testing
