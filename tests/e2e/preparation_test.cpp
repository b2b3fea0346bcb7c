// The drive preparation inside whole runs: a disc the drive cannot eject, edition 10's
// "/STAYCLOSED", a background format that never stops, and the confirmations of editions 1, 9
// and 11.
#include "app/drive_preparation.h"
#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// CheckDiscAndTray, AutoStart, ExitAfterUpdate, Unattended: an automatic run that still talks.
const std::string kTalkingAutomatic = Options({{4, '1'}, {7, '1'}, {8, '1'}, {27, '1'}});

// The first eject fails: the user is told to take the disc out by hand, the tray is closed again
// and the pass repeats; the second eject works and the user takes the disc.
TEST(Preparation, ADiscThatCannotBeEjectedIsLeftToTheUserAndThePassRepeats) {
    RunHarness run;
    run.Pack(run.StandardManifest(kTalkingAutomatic));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes\ntake_disc_on_eject = yes\nfail_command = 1B:1"));
    run.User().Press("OK").Press("OK");
    EXPECT_EQ(run.RunProgram({"/S"}), 0) << run.Transcript();
    ASSERT_EQ(run.Boxes().size(), 2u) << run.Transcript();
    EXPECT_EQ(run.Boxes()[0].text,
              "Disc detected in drive. Unable to eject the disc , maybe locked by other program\n\nPlease remove the "
              "disc manually.");
    EXPECT_EQ(run.Boxes()[0].caption, "Warning");
    EXPECT_EQ(run.Boxes()[1].text, "Please remove the disc.");
    EXPECT_FALSE(run.Drive('E').Medium().discPresent);
    EXPECT_FALSE(run.Drive('E').Medium().trayOpen);
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
}

// Edition 10 with "/STAYCLOSED" never ejects: a disc in the drive makes the drive fail without
// a word from the preparation, and nothing is written.
TEST(Preparation, StayClosedWithADiscReportsTheDriveAsFailed) {
    RunHarness run;
    run.Pack(run.StandardManifest(kTalkingAutomatic, 10));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes"));
    run.User().Press("OK");  // the failure
    EXPECT_EQ(run.RunProgram({"/S", "/STAYCLOSED", "/LOG"}), 259) << run.Transcript();
    ASSERT_EQ(run.Boxes().size(), 1u) << run.Transcript();
    EXPECT_EQ(run.Boxes()[0].caption, "Error");
    EXPECT_EQ(run.Drive('E').Record().commits, 0u);
    EXPECT_EQ(run.Drive('E').Record().commandsByOpcode.count(0x1B), 0u);  // never ejected, never stopped
    EXPECT_TRUE(run.Drive('E').Medium().discPresent);
    const auto codes = run.Codes();
    EXPECT_EQ(codes.back(), "TD:E=2");
}

// A run that cannot ask its user gives up on a disc that never leaves, or a drive that never gets
// ready, instead of repeating the pass for ever: the drive fails unwritten with the failure code.
// Whether it can ask comes from its options or from its message back-end: a run whose options
// would ask, with nobody at the screen (no terminal, no desktop), cannot.
struct UnaskedCase {
    const char* name;
    std::string options;
    std::vector<std::string> arguments;
    std::string drive;
    bool nobody = false;
};

TEST(Preparation, ARunThatCannotAskGivesUpOnADiscOrTrayThatNeverComesRight) {
    // CheckDiscAndTray, AutoStart, ExitAfterUpdate, messages closing themselves after 3 s.
    const std::string closing = Options({{4, '1'}, {7, '1'}, {8, '1'}, {25, '1'}, {28, '3'}});
    // CheckDiscAndTray, AutoStart, ExitAfterUpdate: a run that asks whoever is at the screen.
    const std::string asking = Options({{4, '1'}, {7, '1'}, {8, '1'}});
    const UnaskedCase cases[] = {
        {"silent and unattended, locked disc", Options({{4, '1'}, {7, '1'}, {8, '1'}, {25, '1'}, {27, '1'}, {28, '3'}}),
         {"/S", "/LOG"}, "disc = yes\ndisc_locked = yes"},
        {"unattended, unit attention for ever", Options({{4, '1'}, {7, '1'}, {8, '1'}, {25, '1'}, {27, '1'}, {28, '3'}}),
         {"/LOG"}, "disc = yes\nunit_attention_forever = yes"},
        {"closing by itself, tray that never closes", closing, {"/LOG"},
         "tray_open = yes\nfail_command = 1B:1-1000"},
        {"nobody at the screen, locked disc", asking, {"/LOG"}, "disc = yes\ndisc_locked = yes", true},
        {"nobody at the screen, unit attention for ever", asking, {"/LOG"},
         "disc = yes\nunit_attention_forever = yes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness run;
        // Every box then takes its default answer; a run that kept asking would end the test
        // with a script error after a few hundred of them.
        if (c.nobody) run.User().Nobody();
        run.Pack(run.StandardManifest(c.options));
        run.Machine(RunHarness::ModelDrive('E', "1.05", c.drive));
        EXPECT_EQ(run.RunProgram(c.arguments), 259) << run.Transcript();
        const auto boxes = run.Boxes();
        const auto cannotEject = std::count_if(boxes.begin(), boxes.end(), [](const auto& box) {
            return box.text.rfind("Disc detected in drive.", 0) == 0;
        });
        EXPECT_LE(cannotEject, app::DrivePreparation::kUnaskedPasses) << run.Transcript();
        const auto codes = run.Codes();
        EXPECT_NE(std::find(codes.begin(), codes.end(), "UP:CDX=1"), codes.end()) << run.Log();
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.05");
        EXPECT_EQ(codes.back(), "TD:E=2") << run.Log();  // the update is reported as failed
    }
}

// A user at the screen is asked as long as the disc stays in: twelve failed ejects, more than a
// run without a user would try, and the thirteenth works.
TEST(Preparation, AnInteractiveRunKeepsAskingItsUser) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options({{4, '1'}, {7, '1'}, {8, '1'}})));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes\ntake_disc_on_eject = yes\nfail_command = 1B:1-24"));
    for (int box = 0; box < 13; ++box) run.User().Press("OK");
    EXPECT_EQ(run.RunProgram(), 0) << run.Transcript();
    const auto boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 13u) << run.Transcript();
    EXPECT_EQ(boxes[11].text.rfind("Disc detected in drive.", 0), 0u);
    EXPECT_EQ(boxes[12].text, "Please remove the disc.");
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
}

TEST(Preparation, ABackgroundFormatThatNeverStopsGetsElevenStops) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options({{7, '1'}, {8, '1'}})));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes\nbackground_format = running\nformat_never_stops = yes"));
    EXPECT_EQ(run.RunProgram({"/S"}), 0) << run.Transcript();
    EXPECT_EQ(run.Drive('E').Record().commandsByOpcode.at(0x5B), 11u);
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
}

// Editions 1, 9 and 11 ask before the update with both revisions; Cancel ends the run.
TEST(Preparation, TheConfirmationOfEdition1ShowsBothRevisionsAndCancelEndsTheRun) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options({}), 1));
    run.Machine(RunHarness::ModelDrive('E', "1.05"));
    run.User().Press("cmdUpdate");
    run.User().Look([](ui::Form* form) {
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->ClassName(), "TUpdateCfm");
        EXPECT_EQ(form->FindControl("lblOldFW")->Caption(), "1.05");
        EXPECT_EQ(form->FindControl("lblNewFW")->Caption(), "1.06");
    });
    run.User().Press("cmdCancel");
    EXPECT_EQ(run.RunProgram({"/LOG"}), 0) << run.Transcript();
    EXPECT_EQ(run.Drive('E').Record().commits, 0u);
    EXPECT_EQ(run.Codes(), (std::vector<std::string>{"CHG:E=1", "ZR=1", "SP=1,EDRV=1", "SP=2", "SP=3", "PP=1"}));
}

// A disc that the user chooses to keep in: the update goes on without ejecting it.
TEST(Preparation, KeepingTheDiscInEdition11LetsTheUpdateGoOn) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options({{4, '1'}, {13, '1'}}), 11));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes"));
    run.User().Press("cmdUpdate");
    run.User().Press("cmdOK");      // TUpdateCfm
    run.User().Press("cmdCancel");  // TEjectDisc: keep the disc in
    run.WaitForCompletion();
    run.User().Press("cmdClose");
    EXPECT_EQ(run.RunProgram(), 0) << run.Transcript();
    EXPECT_TRUE(run.Drive('E').Medium().discPresent);
    EXPECT_FALSE(run.Drive('E').Medium().trayOpen);
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
    EXPECT_TRUE(run.Boxes().empty()) << run.Transcript();  // edition 11 shows no success message
}

}  // namespace
}  // namespace e2e
