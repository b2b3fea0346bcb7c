// Runs that end during the start-up: each refusal with its message (as the run mode allows), its
// log codes and its exit code, and the runs that go on to the update only after a notice.
#include <algorithm>
#include <new>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// Without an update nothing but these codes is written.
struct StartupCase {
    const char* name;
    int edition;
    std::map<int, char> options;
    std::uint8_t flags;
    std::string scenario;  // the [machine] section, when the case needs one
    std::vector<std::string> arguments;
    std::int32_t exitCode;
    std::vector<std::string> codes;
    std::string boxText;  // empty: no box at all
};

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupCase_ : public RunTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupCase_, EndsWithItsMessageCodesAndExitCode) {
    const StartupCase& c = GetParam();
    pack::Manifest manifest = StandardManifest(Options(c.options), c.edition);
    manifest.flags = c.flags;
    Pack(manifest);
    Machine(c.scenario + ModelDrive('E', "1.05"));
    User().Press("OK");

    EXPECT_EQ(RunProgram(c.arguments), c.exitCode) << Transcript();
    EXPECT_EQ(Codes(), c.codes) << Log();
    const auto boxes = Boxes();
    if (c.boxText.empty()) {
        EXPECT_TRUE(boxes.empty()) << Transcript();
    } else {
        ASSERT_EQ(boxes.size(), 1u) << Transcript();
        EXPECT_NE(boxes[0].text.find(c.boxText), std::string::npos) << boxes[0].text;
    }
    // Nothing was written to the drive.
    EXPECT_EQ(Drive('E').Record().commits, 0u);
    EXPECT_NE(Log().find(">>> INFO END [ERRLEVEL=" + std::to_string(c.exitCode) + "]<<< "), std::string::npos) << Log();
}

const std::string kStandardUser = "[machine]\nadmin = no\n";
const std::string kLowBattery = "[machine]\nac_power = offline\nbattery_flag = 2\n";
const std::string kBatteryText = "The electric consumption of the battery is insufficient, please use AC power !";

// A refusal did nothing because of an error: editions without a code of their own end with 259,
// never with the 0 of a success.
INSTANTIATE_TEST_SUITE_P(
    Refusals, StartupCase_,
    ::testing::Values(
        StartupCase{"NotAdministrator", 0, {}, 0, kStandardUser, {"/LOG"}, 259, {"ADMIN=0"},
                    "Access denied ! You must have administrator privilege to flash drives."},
        // The battery check follows the opening of the run log, so the refusal is logged too.
        StartupCase{"LowBattery", 0, {{19, '1'}}, 0, kLowBattery, {"/LOG"}, 259, {"POWER=0"}, kBatteryText},
        StartupCase{"LowBatterySilent", 0, {{19, '1'}}, 0, kLowBattery, {"/S", "/LOG"}, 259,
                    {"SILENT=1", "POWER=0"}, ""},
        StartupCase{"LowBatteryEdition10", 10, {{19, '1'}}, 0, kLowBattery, {"/LOG"}, 259, {"POWER=0"}, kBatteryText},
        StartupCase{"LowBatteryWebSilent", 14, {{19, '1'}}, 0, kLowBattery, {"/S", "/LOG"}, 3,
                    {"SILENT=1", "POWER=0"}, ""},
        // Edition 8 keeps its start value; the automatic start after the refusal finds no drive
        // and leaves the refusal's exit code alone.
        // Shown in a silent run too (it is held back only in the web-silent editions); edition 8
        // keeps its start value, since the automatic start after the refusal finds no drive and
        // leaves the refusal's exit code alone.
        StartupCase{"NotAdministratorSilentEdition8", 8, {}, 0, kStandardUser, {"/S", "/LOG"}, 259,
                    {"SILENT=1", "ADMIN=0", "UP:E=0"}, "Access denied !"},
        StartupCase{"NotAdministratorWebSilent", 15, {}, 0, kStandardUser, {"/S", "/LOG"}, 3,
                    {"SILENT=1", "ADMIN=0", "UP:E=0"}, ""},
        // A package without the kernel driver reaches no drive: a failure, never a success.
        StartupCase{"KernelDriverPathUnavailable", 0, {{11, '1'}}, 0, "", {"/LOG"}, 259, {"DEV=0"},
                    "Device object initialize failed !"},
        StartupCase{"KernelDriverPathUnavailableWebSilent", 14, {{11, '1'}}, 0, "", {"/S", "/LOG"}, 3,
                    {"SILENT=1", "DEV=0", "UP:E=0"}, ""}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

class Notice : public RunTest {};

TEST_F(Notice, IsShownUnderSilentRunsAndItsNoEndsTheRun) {
    Pack(StandardManifest(Options({{9, '2'}})));
    Machine(ModelDrive('E', "1.05"));
    User().Press("No");
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    const auto box = Boxes()[0];
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.buttons, ui::MessageButtons::YesNo);
    EXPECT_TRUE(box.topmost);
    EXPECT_EQ(box.text,
              "This flash utility only supports KALDORA DVD-RW KD-816S drive.\n\nNOTICE : \n\n"
              "1> Please REMOVE disc and close all applications before running this utility !\n"
              "2> Don't turn off the system while flash is in progress. \n"
              "3> Don't remove the adapter and battery during F/W reflash processing. \n"
              "\nDo you wish to continue ?");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"SILENT=1", "CHG:E=1"}));
    EXPECT_EQ(Drive('E').Record().commits, 0u);
}

TEST_F(Notice, ClosesItselfInRunsThatCloseTheirMessagesAndTheUpdateGoesOn) {
    // AutoCloseMessages with 5 seconds; ExitAfterUpdate.
    Pack(StandardManifest(Options({{9, '1'}, {25, '1'}, {28, '5'}, {7, '1'}, {8, '1'}})));
    Machine(ModelDrive('E', "1.05"));
    EXPECT_EQ(RunProgram({"/LOG"}), 0) << Transcript();
    ASSERT_GE(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].buttons, ui::MessageButtons::Ok);
    EXPECT_TRUE(Boxes()[0].closedByProgram);
    EXPECT_EQ(Boxes()[0].OpenForMs(), 5000u);
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
}

class Startup : public RunTest {};

TEST_F(Startup, WithoutFirmwareSaysSoUnlessSilent) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        RunHarness run;
        pack::Manifest manifest = run.StandardManifest(Options({}));
        manifest.slots.clear();
        run.Pack(manifest);
        run.Machine(ModelDrive('E', "1.05"));
        run.User().Press("OK");
        const std::vector<std::string> arguments =
            silent ? std::vector<std::string>{"/S", "/LOG"} : std::vector<std::string>{"/LOG"};
        // Nothing was written: the run ends as a failure, silent or not.
        EXPECT_EQ(run.RunProgram(arguments), app::kNoFirmwareExitCode);
        const std::vector<std::string> codes =
            silent ? std::vector<std::string>{"SILENT=1", "BIN=0"} : std::vector<std::string>{"BIN=0"};
        EXPECT_EQ(run.Codes(), codes);
        ASSERT_EQ(run.Boxes().size(), silent ? 0u : 1u) << run.Transcript();
        if (!silent) {
            EXPECT_EQ(run.Boxes()[0].text, "No F/W in executable !");
        }
    }
}

TEST_F(Startup, RefusedConfigurationIsReportedAndEndsTheRunAsAFailure) {
    Pack(StandardManifest(Options({})));
    regions_->Config.Options[3] = 'x';  // CheckDiscAndTray must be a digit
    Machine(ModelDrive('E', "1.05"));
    User().Press("OK");
    EXPECT_EQ(RunProgram({"/LOG"}), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Error");
    EXPECT_EQ(Boxes()[0].text, "Option 4 of the configuration holds 'x' where a digit belongs.");
    // The command line was never read: no log.
    EXPECT_TRUE(Log().empty());
}

// A storage stack that cannot even list its drives (the system is out of resources): the drive
// object of the storage stack cannot be made.
class StorageThatCannotList final : public os::StorageSystem {
public:
    std::vector<std::string> LogicalDriveRoots() override { throw std::bad_alloc(); }
    os::DriveType GetDriveType(const std::string&) override { return os::DriveType::NoRootDir; }
    std::unique_ptr<os::ScsiDevice> Open(const std::string&, std::uint32_t& lastError) override {
        lastError = os::kErrorFileNotFound;
        return nullptr;
    }
};

TEST_F(Startup, ADriveObjectThatCannotBeMadeEndsAsAFailedDriveAccess) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        RunHarness run;
        StorageThatCannotList storage;
        run.environment_.UseStorage(storage);
        run.Pack(run.StandardManifest(Options({})));
        run.Machine(ModelDrive('E', "1.05"));
        run.User().Press("OK");
        const std::vector<std::string> arguments =
            silent ? std::vector<std::string>{"/S", "/LOG"} : std::vector<std::string>{"/LOG"};
        EXPECT_EQ(run.RunProgram(arguments), 259) << run.Transcript();
        const std::vector<std::string> codes =
            silent ? std::vector<std::string>{"SILENT=1", "DEV=0", "UP:E=0"} : std::vector<std::string>{"DEV=0"};
        EXPECT_EQ(run.Codes(), codes) << run.Log();
        ASSERT_EQ(run.Boxes().size(), 1u) << run.Transcript();
        EXPECT_EQ(run.Boxes()[0].text, "Device object initialize failed !");
        EXPECT_NE(run.Log().find(">>> INFO END [ERRLEVEL=259]<<< "), std::string::npos) << run.Log();
    }
}

TEST_F(Startup, NoMatchingDriveEndsWithTheEditionsExitCode) {
    struct Case {
        int edition;
        std::int32_t exitCode;
        bool box;
    };
    for (const Case c : {Case{0, 0, true}, Case{8, 258, true}, Case{14, 2, false}, Case{15, 2, false}}) {
        SCOPED_TRACE("edition " + std::to_string(c.edition));
        RunHarness fresh;
        fresh.Pack(fresh.StandardManifest(Options({}), c.edition));
        fresh.Machine(ModelDrive('E', "0.99"));
        fresh.User().Press(c.edition == 15 ? "btnDone" : "OK");  // the no-match box, or the web message form
        EXPECT_EQ(fresh.RunProgram({"/LOG"}), c.exitCode) << fresh.Transcript();
        EXPECT_EQ(fresh.Codes(), (std::vector<std::string>{"CHG:E=0", "NM=1"}));
        ASSERT_EQ(fresh.Boxes().size(), c.box ? 1u : 0u) << fresh.Transcript();
        if (c.box) {
            EXPECT_EQ(fresh.Boxes()[0].text,
                      "No matched drive detected !\nThis utility is only for KALDORA DVD-RW KD-816S drive.\n\n"
                      "Detected drives :\n 1-0-0-0 E:KALDORA DVD-RW KD-816S   0.99\n");
        }
    }
}

TEST_F(Startup, NoMatchWithOnlyUpdatableDrivesListedHasNoDetectedDrives) {
    Pack(StandardManifest(Options({{12, '1'}})));
    Machine(ModelDrive('E', "0.99"));
    User().Press("OK");
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "No matched drive detected !\nThis utility is only for KALDORA DVD-RW KD-816S drive.\n\n");
}

// A second copy started while the first runs: it does everything construction does, then brings
// the first copy forward and ends with its start value.
TEST_F(Startup, SecondCopyBringsTheFirstForwardAndEnds) {
    Pack(StandardManifest(Options({}), 10));
    Machine(ModelDrive('E', "1.05"));
    machine_.systemState().mutexes.insert("Zerfin");
    EXPECT_EQ(RunProgram({"/LOG"}), 259);
    EXPECT_EQ(environment_.broughtForward, (std::vector<std::string>{"Zerfin"}));
    // The main window was never shown.
    EXPECT_TRUE(std::none_of(Shown().begin(), Shown().end(),
                             [](const auto& shown) { return shown.formClass == "TZerfinMain"; }));
}

// A silent second copy has started its update during construction when it notices the first:
// the update is not cut short, its completion checks the drive, and the copy ends after it.
TEST_F(Startup, SecondCopyFinishesAndChecksTheUpdateItsStartUpBegan) {
    Pack(StandardManifest(Options({{7, '1'}, {8, '1'}})));
    Machine(ModelDrive('E', "1.05"));
    machine_.systemState().mutexes.insert("Zerfin");
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Log();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    const auto codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "TD:DONE"), codes.end()) << Log();
    EXPECT_EQ(environment_.broughtForward, (std::vector<std::string>{"Zerfin"}));
}

TEST_F(Startup, FirstCopyHoldsTheSingleInstanceMutexAndWaitsForItsUser) {
    Pack(StandardManifest(Options({})));
    Machine(ModelDrive('E', "1.05"));
    User().Look([this](ui::Form* form) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ClassName(), "TZerfinMain");
        EXPECT_EQ(machine_.systemState().mutexes.count("Zerfin"), 1u);
        // The title bar no longer closes the window.
        EXPECT_FALSE(form->CloseInSystemMenu());
    });
    User().Press("cmdClose");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(environment_.broughtForward.empty());
}

// The parts beside the main window, as later builds supply them: a device manager whose
// initialisation fails does not stop the run; a machine without any drive hands the update to the
// next boot when the package asks for it, and the start-up ends there.
class DeviceManagerThatFails final : public common::DeviceManagerService {
public:
    void Initialize(const std::function<void(const std::string&)>&) override { throw std::runtime_error("no SetupAPI"); }
    void RestartDrive(int driveIndex) override { restarted.push_back(driveIndex); }
    std::vector<int> restarted;
};

// A hand-off that only counts its calls and reports success.
struct HandOffRecorder {
    bootflash::HandOff Function() {
        return [this](const bootflash::HandOffRequest&) {
            ++calls;
            return bootflash::HandOffFailure::None;
        };
    }
    int calls = 0;
};

TEST_F(Startup, AFailingDeviceManagerIsLoggedAndTheRunGoesOn) {
    DeviceManagerThatFails manager;
    deviceManager = &manager;
    // AutoStart, ExitAfterUpdate; RestartDeviceAfterUpdate.
    pack::Manifest manifest = StandardManifest(Options({{7, '1'}, {8, '1'}}));
    manifest.flags = 0x40;
    Pack(manifest);
    Machine(ModelDrive('E', "1.05"));
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Transcript();
    const auto codes = Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[1], "DEVMGR=0");
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    EXPECT_EQ(manager.restarted, std::vector<int>{0});
}

TEST_F(Startup, WithoutAnyDriveTheBootTimeHandOffTakesOver) {
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "with the hand-off" : "without it");
        RunHarness run;
        HandOffRecorder handOff;
        if (service) run.bootTimeHandOff = handOff.Function();
        pack::Manifest manifest = run.StandardManifest(Options({}));
        manifest.flags = 0x08;  // BootTimeFallback
        run.Pack(manifest);
        run.Machine("[machine]\nstorage_bus = no\n" + ModelDrive('E', "1.05"));
        run.User().Press("OK");
        EXPECT_EQ(run.RunProgram({"/LOG"}), 0);
        EXPECT_EQ(handOff.calls, service ? 1 : 0);
        // Without the hand-off the no-match report ends the run.
        EXPECT_EQ(run.Codes(), service ? std::vector<std::string>{} : std::vector<std::string>{"NM=1"});
    }
}

}  // namespace
}  // namespace e2e
