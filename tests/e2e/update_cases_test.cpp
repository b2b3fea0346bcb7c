// Runs that reach the update command: drives turned away for their revision, installer runs
// that find a disc or an open tray, failed updates, the restart editions, and several drives
// updated at once. Each with its exit code, its log codes and what became of the drives.
#include <algorithm>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// Options of the silent update-all runs: AutoStart, ExitAfterUpdate.
const std::map<int, char> kAutomatic = {{7, '1'}, {8, '1'}};
constexpr std::uint8_t kInstallerMode = 0x20;

std::map<int, char> With(std::map<int, char> options, std::initializer_list<std::pair<const int, char>> more) {
    for (const auto& [position, value] : more) options[position] = value;
    return options;
}

bool Contains(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The package accepts the new revision itself, so that a drive can already have it.
pack::Manifest UpToRevision106(RunHarness& run, const std::map<int, char>& options, int edition) {
    pack::Manifest manifest = run.StandardManifest(Options(options), edition);
    manifest.rules[0].high = "1.06";
    return manifest;
}

TEST(SameRevision, IsRefusedWithTheEditionsExitCode) {
    struct Case {
        int edition;
        std::int32_t exitCode;
    };
    for (const Case c : {Case{0, 1638}, Case{8, 1638}, Case{10, 259}, Case{14, 2}}) {
        SCOPED_TRACE("edition " + std::to_string(c.edition));
        RunHarness run;
        run.Pack(UpToRevision106(run, With(kAutomatic, {{17, '1'}}), c.edition));
        run.Machine(RunHarness::ModelDrive('E', "1.06"));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), c.exitCode) << run.Transcript();
        EXPECT_EQ(run.Codes(),
                  (std::vector<std::string>{"SILENT=1", "CHG:E=1", "CHG:EQ=1", "ZR=1", "UP:NA=1", "UP:E=0"}));
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
        EXPECT_TRUE(run.Boxes().empty()) << run.Transcript();
    }
}

// Manual mode: the drive already has the firmware and the run asks; No ends the run.
TEST(SameRevision, AskedInManualModeAndDeclined) {
    RunHarness run;
    run.Pack(UpToRevision106(run, {{16, '1'}}, 0));
    run.Machine(RunHarness::ModelDrive('E', "1.06"));
    run.User().Press("cmdUpdate");
    run.User().Look([](ui::Form* form) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ClassName(), "TShowMsg");
    });
    run.User().Press("cmdNo");
    EXPECT_EQ(run.RunProgram({"/LOG"}), 0);
    EXPECT_EQ(run.Codes(), (std::vector<std::string>{"CHG:E=1", "ZR=1", "SMF=1"}));
    EXPECT_EQ(run.Drive('E').Record().commits, 0u);
}

// Manual mode in a run that closes its messages by itself: the user chose the drive, so the
// question keeps both buttons and Yes goes on with the update.
TEST(SameRevision, AskedInManualModeWithAutomaticClosingAndConfirmed) {
    RunHarness run;
    run.Pack(UpToRevision106(run, {{16, '1'}, {25, '1'}, {8, '1'}}, 0));  // and ExitAfterUpdate
    run.Machine(RunHarness::ModelDrive('E', "1.06"));
    run.User().Press("cmdUpdate");
    run.User().Look([](ui::Form* form) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ClassName(), "TShowMsg");
    });
    run.User().Press("cmdYes");  // the success message then closes itself, and so does the run
    EXPECT_EQ(run.RunProgram({"/LOG"}), 0) << run.Transcript();
    const std::vector<std::string> codes = run.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "SMF=1"), codes.end()) << run.Transcript();
    EXPECT_GT(run.Drive('E').Record().commits, 0u) << run.Transcript();
}

TEST(InstallerMode, RefusesADiscOrAnOpenTray) {
    struct Case {
        const char* drive;
        std::int32_t exitCode;
        const char* code;
    };
    for (const Case c : {Case{"disc = yes", 359, "UP:A=359"}, Case{"tray_open = yes", 459, "UP:A=459"}}) {
        SCOPED_TRACE(c.drive);
        RunHarness run;
        pack::Manifest manifest = run.StandardManifest(Options(With(kAutomatic, {{4, '1'}})));
        manifest.flags = kInstallerMode;
        run.Pack(manifest);
        run.Machine(RunHarness::ModelDrive('E', "1.05", c.drive));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), c.exitCode) << run.Transcript();
        EXPECT_EQ(run.Codes(),
                  (std::vector<std::string>{"SILENT=1", "CHG:E=1", "ZR=1", "UP:NA=0", "PP=1", c.code}));
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
        EXPECT_TRUE(run.Boxes().empty());
    }
}

// Two drives updated together, the second refusing its commit: the error box lists only the
// failed drive, after a blank line, and the run reports a failure.
TEST(FailedUpdate, ListsOnlyTheFailedDriveAndEndsWithAFailureCode) {
    struct Case {
        int edition;
        std::uint8_t flags;
        std::int32_t exitCode;
        bool box;
    };
    for (const Case c : {Case{0, kInstallerMode, 259, true}, Case{0, 0, 259, true}, Case{14, 0, 1, false}}) {
        SCOPED_TRACE("edition " + std::to_string(c.edition) + " flags " + std::to_string(c.flags));
        RunHarness run;
        pack::Manifest manifest = run.StandardManifest(Options(kAutomatic), c.edition);
        manifest.flags = c.flags;
        run.Pack(manifest);
        run.Machine(RunHarness::ModelDrive('E', "1.05") +
                    RunHarness::ModelDrive('F', "1.05", "address = 1:0:1:0\nrefuse_commit = yes"));
        run.WaitForCompletion();  // the interactive main window starts the update when shown
        run.User().Press("OK");
        EXPECT_EQ(run.RunProgram({"/LOG"}), c.exitCode) << run.Transcript();

        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
        EXPECT_EQ(run.Drive('F').Identity().Revision(), "1.05");
        const auto codes = run.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "TD=1"), 2);
        EXPECT_TRUE(Contains(codes, "TD:E=1,"));
        EXPECT_TRUE(Contains(codes, "TD:E=2"));
        const std::string failedLine = " 1-0-1-0 KALDORA DVD-RW KD-816S      1.05\n";
        EXPECT_NE(run.Log().find("TD:E=1,\n\n" + failedLine), std::string::npos) << run.Log();
        ASSERT_EQ(run.Boxes().size(), c.box ? 1u : 0u) << run.Transcript();
        if (c.box) {
            EXPECT_EQ(run.Boxes()[0].text, "Unable to flash firmware. Please contact with your vendor !\n\n" + failedLine);
            EXPECT_EQ(run.Boxes()[0].caption, "Error");
        }
    }
}

// Editions 8 and 10 restart after an update that asks for it: exit code 3010 and TReboot even
// when the package did not ask for the dialog. Edition 10 in a run that closes its messages
// restarts the computer itself; edition 8 leaves that to the user.
TEST(RestartEditions, EndWith3010AndTheRebootDialog) {
    struct Case {
        int edition;
        bool autoClose;
        bool restarted;
    };
    for (const Case c : {Case{10, false, false}, Case{8, true, false}, Case{10, true, true}}) {
        SCOPED_TRACE("edition " + std::to_string(c.edition) + (c.autoClose ? " closing by itself" : ""));
        RunHarness run;
        std::map<int, char> options = With(kAutomatic, {{6, '1'}});
        if (c.autoClose) options = With(options, {{25, '1'}, {28, '3'}});
        run.Pack(run.StandardManifest(Options(options), c.edition));
        run.Machine(RunHarness::ModelDrive('E', "1.05"));
        if (!c.autoClose) run.User().Press("cmdRebootLater");
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 3010) << run.Transcript();
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
        const auto reboot = std::find_if(run.Shown().begin(), run.Shown().end(),
                                         [](const auto& shown) { return shown.formClass == "TReboot"; });
        ASSERT_NE(reboot, run.Shown().end()) << run.Transcript();
        EXPECT_EQ(reboot->closedByProgram, c.autoClose);
        if (c.autoClose) {
            EXPECT_EQ(reboot->OpenForMs(), 3000u);
        }
        const auto& requests = run.machine_.systemState().exitRequests;
        EXPECT_EQ(requests, c.restarted ? std::vector<std::uint32_t>{6} : std::vector<std::uint32_t>{});
        EXPECT_NE(run.Log().find(">>> INFO END [ERRLEVEL=3010]<<< "), std::string::npos);
    }
}

// Update-all mode with three updatable drives: three drive objects, three workers, three
// flashes written, one completion.
TEST(UpdateAll, UpdatesEveryUpdatableDriveWithItsOwnWorker) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options(kAutomatic)));
    run.Machine(RunHarness::ModelDrive('E', "1.05") + RunHarness::ModelDrive('F', "1.04", "address = 1:0:1:0") +
                RunHarness::ModelDrive('G', "1.00", "address = 1:0:2:0"));
    EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();

    const std::vector<std::uint8_t> image = FirmwareImage(kImageSize, kVendor, kProduct, "1.06");
    for (const char letter : {'E', 'F', 'G'}) {
        SCOPED_TRACE(std::string("drive ") + letter);
        EXPECT_EQ(run.Drive(letter).Identity().Revision(), "1.06");
        EXPECT_EQ(run.Drive(letter).Record().commits, 1u);
        const std::vector<std::uint8_t> flash = run.Drive(letter).Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
    const auto codes = run.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "UP:NA=0"), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "PP=1"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "TD=1"), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "TD:DONE"), 1);
}

}  // namespace
}  // namespace e2e
