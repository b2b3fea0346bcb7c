// The wizard of the first OEM edition, page by page against simulated machines: the hidden main
// window it drives, its texts and buttons, the drive list it mirrors, a whole update through it,
// the run-once entry and the verification run after the restart.
#include "app/frm_main_vantor.h"
#include "e2e/run_fixture.h"

namespace e2e {
namespace {

using app::TMainVantor;

constexpr const char* kWelcome =
    "Welcome to the Vantor-Industries firmware update program.\n\nThis program will update the firmware for the\n"
    "Vantor-Industries drive you select.\n\nIt is strongly recommended that you close all files and exit any\n"
    "Windows applications before you continue with this update.\nAt the end of the update you will be required to "
    "restart your\ncomputer; any files left open may result in loss of data.\nRemove any disc from the drive that "
    "you will be updating.";
constexpr const char* kSelect =
    "Select the supported Vantor-Industries drive to be updated.\n    \n    \n    \n    \nThe firmware of the selected "
    "drive will be changed from\nversion             to version";
constexpr const char* kComplete =
    "Firmware update complete.\n    \nRemove all flopies, click the Shut Down button, and then\nyour computer will be "
    "restarted. The external unit needs\nto be turned off and then back on again (power cycled) for\nthe firmware "
    "update to take effect.";
constexpr const char* kFailed =
    "Firmware update failed.\n    \nThe firmware update program could not verify that\nthe selected drive has been "
    "properly updated.";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Turns the form on top into the wizard, or throws when something else is on top (a message box
// gives a null form, and dynamic_cast of null is null), so a look at the wrong moment fails loudly
// instead of reading a wrong window.
TMainVantor& Wizard(ui::Form* form) {
    auto* wizard = dynamic_cast<TMainVantor*>(form);
    if (wizard == nullptr) throw std::runtime_error("the wizard is not on top");
    return *wizard;
}

// Snapshot of one button, compared as a whole so a single expectation covers visibility, enabled
// state and caption together.
struct ButtonState {
    bool visible;
    bool enabled;
    std::string caption;
    bool operator==(const ButtonState&) const = default;
};
// Picked up by googletest to print a ButtonState in a failure message instead of raw bytes.
void PrintTo(const ButtonState& b, std::ostream* out) {
    *out << (b.visible ? "visible " : "hidden ") << (b.enabled ? "enabled " : "disabled ") << b.caption;
}
ButtonState StateOf(const ui::Button& button) { return {button.Visible(), button.Enabled(), button.Caption()}; }

// Harness helpers shared by the plain per-language test, which builds its own runs, and the
// fixture tests through Wizard_.
class WizardRun : public RunHarness {
public:
    // An edition-2 package; `language` as the package sets it.
    void PackWizard(int language = 0) {
        // Option 1 carries the language as one digit character, e.g. language 2 gives '2'; the
        // trailing 2 asks for the edition-2 package.
        Pack(StandardManifest(Options({{1, static_cast<char>('0' + language)}}), 2));
    }
    // The package's drive on E: and a drive of another model on F:.
    void TwoDrives(const std::string& revision = "1.05", const std::string& more = "") {
        Machine("[machine]\n" + more + "\n" + ModelDrive('E', revision) +
                "[drive F]\nvendor = OTHERCO\nproduct = \"DVD-ROM XR-20\"\nrevision = 2.00\nlatency_ms = 0\n");
    }
    // `look` is copied into the callback, so the callback still holds it after this call returns.
    void LookAtWizard(std::function<void(TMainVantor&)> look) {
        User().Look([look](ui::Form* form) { look(Wizard(form)); });
    }
    // Reads the value the completion page writes under the machine-wide run-once key; nullopt when
    // absent, so a comparison with the expected command fails cleanly instead of dereferencing
    // null.
    std::optional<std::string> RunOnceCommand() {
        const auto* value = machine_.registryState().Find(os::RegistryRoot::LocalMachine, kRunOnceKey, "VantorFWUpdate");
        if (value == nullptr) return std::nullopt;
        return value->text;
    }
};

// Joins googletest's Test with the harness so TEST_F bodies call the helpers directly.
class Wizard_ : public ::testing::Test, public WizardRun {};

// Every page of the way to the update and back, in each language: the wizard speaks English in
// all of them, and mirrors the main window, whose texts follow the language.
TEST(WizardPages, WelcomeAndSelectInEachLanguage) {
    // Each language gets a fresh WizardRun, so no package, machine or user script carries over
    // from the previous pass.
    for (const int language : {0, 1, 2}) {
        SCOPED_TRACE("language " + std::to_string(language));
        WizardRun run;
        run.PackWizard(language);
        run.TwoDrives();
        run.LookAtWizard([&run](TMainVantor& wizard) {
            app::TZerfinMain& main = *run.Window();
            EXPECT_FALSE(main.Visible()) << "the main window stays hidden";
            EXPECT_TRUE(wizard.Topmost());
            EXPECT_EQ(wizard.Caption(), main.Caption());
            EXPECT_EQ(wizard.page, 1);
            EXPECT_EQ(wizard.lblMessage.Caption(), kWelcome);
            EXPECT_EQ(wizard.lblMessage.Left(), 146);
            EXPECT_EQ(wizard.lblMessage.Top(), 55);
            EXPECT_TRUE(wizard.lblVersion.Visible());
            EXPECT_EQ(wizard.lblVersion.Caption(), "v2.1.2d Aug 18 2004");
            EXPECT_FALSE(wizard.cboDrives.Visible());
            EXPECT_FALSE(wizard.pbar.Visible());
            // On the first page Back is shown but disabled; it becomes enabled on page 2.
            EXPECT_EQ(StateOf(wizard.btnBack), (ButtonState{true, false, "<&Back"}));
            EXPECT_EQ(StateOf(wizard.btnNext), (ButtonState{true, true, "&Next>"}));
            EXPECT_EQ(StateOf(wizard.btnCancel), (ButtonState{true, true, "Cancel"}));
            EXPECT_EQ(wizard.GetFont().name, "MS Sans Serif");
            // The font is checked in all three languages, since the wizard's own face and charset
            // do not follow the language.
            EXPECT_EQ(wizard.GetFont().charset, 136);
        });
        run.User().Press("btnNext");
        run.LookAtWizard([&run](TMainVantor& wizard) {
            app::TZerfinMain& main = *run.Window();
            EXPECT_EQ(wizard.page, 2);
            EXPECT_EQ(wizard.lblMessage.Caption(), kSelect);
            EXPECT_EQ(wizard.lblMessage.Top(), 30);
            EXPECT_FALSE(wizard.lblVersion.Visible());
            EXPECT_TRUE(wizard.cboDrives.Visible());
            EXPECT_EQ(wizard.cboDrives.GetFont().name, "Courier New");
            // An ASSERT inside the callback returns only from the callback, skipping the list
            // comparisons when the count is off.
            ASSERT_EQ(wizard.cboDrives.Items().size(), 2u);
            EXPECT_EQ(wizard.cboDrives.Items(), main.cboDrives.Items());
            EXPECT_EQ(wizard.cboDrives.ItemIndex(), main.cboDrives.ItemIndex());
            // 1.05 is E:'s revision from TwoDrives; 1.06 is the package's target.
            EXPECT_EQ(wizard.lblOldFW.Caption(), "1.05");
            EXPECT_EQ(wizard.lblNewFW.Caption(), "1.06");
            EXPECT_EQ(wizard.lblOldFW.GetFont().color, ui::kHotLight);
            // On the line of "version ... to version".
            EXPECT_EQ(wizard.lblOldFW.Top(), wizard.lblMessage.Top() + wizard.lblMessage.Height() / 7 * 6);
            EXPECT_EQ(wizard.lblNewFW.Top(), wizard.lblOldFW.Top());
            EXPECT_EQ(StateOf(wizard.btnBack), (ButtonState{true, true, "<&Back"}));
            EXPECT_EQ(StateOf(wizard.btnNext), (ButtonState{true, true, "&Next>"}));
        });
        run.User().Press("btnBack");
        run.LookAtWizard([](TMainVantor& wizard) { EXPECT_EQ(wizard.page, 1); });
        // Cancel asks first; No stays, Yes ends the run.
        run.User().Press("btnCancel").Press("No");
        run.LookAtWizard([](TMainVantor& wizard) { EXPECT_EQ(wizard.page, 1); });
        run.User().Press("btnCancel").Press("Yes");
        EXPECT_EQ(run.RunProgram(), 0) << run.Transcript();
        const auto boxes = run.Boxes();
        ASSERT_EQ(boxes.size(), 2u) << run.Transcript();
        EXPECT_EQ(boxes[0].caption, "Warning");
        EXPECT_EQ(boxes[0].text, "Cancel the Firmware update ?");
        EXPECT_EQ(boxes[0].buttons, ui::MessageButtons::YesNo);
        EXPECT_TRUE(boxes[0].topmost);
        // No commit means the drive was never written during this run.
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
    }
}

// Picking a line in the wizard picks it in the main window; Next follows the main window's Update
// button, so a drive that may not be updated cannot be chosen.
TEST_F(Wizard_, SelectionFollowsTheMainWindowsVerdict) {
    PackWizard();
    TwoDrives();
    User().Press("btnNext").Select("cboDrives", 1);
    LookAtWizard([this](TMainVantor& wizard) {
        app::TZerfinMain& main = *Window();
        EXPECT_EQ(main.cboDrives.ItemIndex(), 1);
        EXPECT_FALSE(main.cmdUpdate.Enabled());
        EXPECT_FALSE(wizard.btnNext.Enabled());
        EXPECT_EQ(wizard.lblOldFW.Caption(), main.lblOldFW.Caption());
    });
    User().Select("cboDrives", 0);
    LookAtWizard([](TMainVantor& wizard) {
        EXPECT_TRUE(wizard.btnNext.Enabled());
        EXPECT_EQ(wizard.lblOldFW.Caption(), "1.05");
    });
    User().Press("btnCancel").Press("Yes");
    EXPECT_EQ(RunProgram(), 0) << Transcript();
}

// The whole way: confirmation, the update with the progress mirrored, the completion page with
// the run-once entry, and the shut-down.
TEST_F(Wizard_, UpdatesTheDriveAndRegistersTheCheckAfterTheRestart) {
    PackWizard();
    TwoDrives();
    // The first Next leaves the welcome page; the second asks for the update and raises the
    // confirmation box.
    User().Press("btnNext").Press("btnNext");
    // The raw Look is used because Wizard() would throw while the box is on top.
    User().Look([](ui::Form* form) { EXPECT_EQ(form, nullptr) << "the confirmation box is on top"; });
    User().Press("Yes");
    LookAtWizard([this](TMainVantor& wizard) {
        EXPECT_EQ(wizard.page, 3);
        EXPECT_TRUE(wizard.pbar.Visible());
        // The caption is compared with itself, so only hidden and disabled are really checked
        // during flashing.
        for (const ui::Button* button : {&wizard.btnBack, &wizard.btnNext, &wizard.btnCancel})
            EXPECT_EQ(StateOf(*button), (ButtonState{false, false, button->Caption()}));
        EXPECT_TRUE(wizard.tmrT1.Enabled());
        EXPECT_EQ(wizard.GetCursor(), ui::Cursor::HourGlass);
        EXPECT_EQ(wizard.pbar.Max(), Window()->pbar.Max());
    });
    WaitForCompletion();
    // The extra wait lets the wizard move from page 3 to the completion page before it is
    // inspected.
    User().Wait(2);
    LookAtWizard([this](TMainVantor& wizard) {
        EXPECT_EQ(wizard.page, 4);
        EXPECT_EQ(wizard.lblMessage.Caption(), kComplete);
        EXPECT_EQ(wizard.pbar.Position(), Window()->pbar.Position());
        EXPECT_EQ(StateOf(wizard.btnCancel), (ButtonState{true, true, "&Shut Down"}));
        EXPECT_FALSE(wizard.btnBack.Visible());
        EXPECT_FALSE(wizard.btnNext.Visible());
        EXPECT_EQ(wizard.GetCursor(), ui::Cursor::Default);
        EXPECT_EQ(RunOnceCommand(), "\"C:\\Zerfin\\zerfin.exe\" /VANTORCHECK 0 1.06");
        // No restart has been requested until Shut Down is pressed.
        EXPECT_TRUE(machine_.systemState().exitRequests.empty());
    });
    User().Press("btnCancel");
    EXPECT_EQ(RunProgram(), 0) << Transcript();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    // Forced restart: EWX_REBOOT | EWX_FORCE.
    EXPECT_EQ(machine_.systemState().exitRequests, std::vector<std::uint32_t>{6});
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].text, "The firmware of the selected drive will now be updated to version 1.06.\n\nContinue with the update ?");
}

// A refused restart warns and leaves the wizard on its page, from where the user tries again.
TEST_F(Wizard_, RefusedRestartWarnsAndStays) {
    PackWizard();
    // The extra line makes the machine refuse the first restart; the warning box is dismissed with
    // OK.
    TwoDrives("1.05", "exit_windows_accepted = no\n");
    User().Press("btnNext").Press("btnNext").Press("Yes");
    WaitForCompletion();
    User().Wait(2).Press("btnCancel").Press("OK");
    LookAtWizard([this](TMainVantor& wizard) {
        EXPECT_EQ(wizard.page, 4);
        // Changed from inside the look, while the program runs, so the second Shut Down press is
        // accepted.
        machine_.systemState().exitWindowsAccepted = true;
    });
    User().Press("btnCancel");
    EXPECT_EQ(RunProgram(), 0) << Transcript();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u) << Transcript();
    EXPECT_EQ(boxes[1].text, "The application was unable to reboot the computer. Please reboot your computer manually.");
    EXPECT_EQ(boxes[1].icon, ui::MessageIcon::Warning);
    // A single request is recorded across the two Shut Down presses.
    EXPECT_EQ(machine_.systemState().exitRequests, std::vector<std::uint32_t>{6});
}

// The run after the restart: "/VANTORCHECK", the line and the revision it should report.
struct CheckCase {
    const char* name;
    const char* driveRevision;
    std::vector<std::string> arguments;
    bool verified;
    std::vector<std::string> memo;  // empty: the memo stays hidden
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class WizardCheck : public Wizard_, public ::testing::WithParamInterface<CheckCase> {};

// The user script is laid out first and played when RunProgram starts, so the look sees whatever
// page the /VANTORCHECK arguments open on, without any button press.
TEST_P(WizardCheck, ShowsTheResultOfTheRestart) {
    const CheckCase& c = GetParam();
    PackWizard();
    TwoDrives(c.driveRevision);
    LookAtWizard([&c](TMainVantor& wizard) {
        EXPECT_EQ(wizard.page, 6);
        // The result page moves the message right, from 146 on the welcome page to 195.
        EXPECT_EQ(wizard.lblMessage.Left(), 195);
        EXPECT_EQ(wizard.lblMessage.Caption(), c.verified ? "The firmware update was successful." : kFailed);
        EXPECT_EQ(wizard.imgCheck.Visible(), c.verified);
        EXPECT_EQ(wizard.imgRedx.Visible(), !c.verified);
        EXPECT_EQ(wizard.memShowMsg.Visible(), !c.memo.empty());
        if (!c.memo.empty()) {
            EXPECT_EQ(wizard.memShowMsg.Lines(), c.memo);
        }
        EXPECT_EQ(StateOf(wizard.btnBack), (ButtonState{true, true, "<&Back"}));
        EXPECT_EQ(StateOf(wizard.btnNext), (ButtonState{true, true, "&Finished"}));
        // Cancel stays disabled on the result page; only Finished or Back lead on.
        EXPECT_EQ(StateOf(wizard.btnCancel), (ButtonState{true, false, "Cancel"}));
    });
    User().Press("btnNext");
    EXPECT_EQ(RunProgram(c.arguments), 0) << Transcript();
    EXPECT_TRUE(Boxes().empty()) << Transcript();
    // The check run reads the drive but never writes it.
    EXPECT_EQ(Drive('E').Record().commits, 0u);
}

// TrimmedRevision shows that spaces around the expected revision are ignored. LineGone uses index
// 5 with only two lines, and NotALine uses -1. Both fail with the memo hidden, since no drive
// revision can be read for them.
INSTANTIATE_TEST_SUITE_P(
    AfterRestart, WizardCheck,
    ::testing::Values(
        CheckCase{"RightRevision", "1.06", {"/VANTORCHECK", "0", "1.06"}, true, {}},
        CheckCase{"TrimmedRevision", "1.06", {"/VANTORCHECK", "0", " 1.06 "}, true, {}},
        CheckCase{"WrongRevision", "1.05", {"/VANTORCHECK", "0", "1.06"}, false,
                  {"The firmware version reported by the drive 1.05 does", "not match the expected version(1.06)."}},
        // The checked line's drive may not be updated: its own revision counts, not the one the
        // main window's label still shows for the other drive.
        CheckCase{"NotTheLabelOfAnotherDrive", "1.05", {"/VANTORCHECK", "1", "1.05"}, false,
                  {"The firmware version reported by the drive 2.00 does", "not match the expected version(1.05)."}},
        CheckCase{"LineGone", "1.06", {"/VANTORCHECK", "5", "1.06"}, false, {}},
        CheckCase{"NotALine", "1.06", {"/VANTORCHECK", "-1", "1.06"}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Back from the result goes to the drive selection.
TEST_F(Wizard_, BackFromTheResultSelectsAgain) {
    // With E: still at 1.05 and 1.06 expected, the run opens on the failed result page before Back
    // is pressed.
    PackWizard();
    TwoDrives("1.05");
    User().Press("btnBack");
    LookAtWizard([](TMainVantor& wizard) {
        EXPECT_EQ(wizard.page, 2);
        // Back restores Next's caption from "&Finished" and hides the red cross of the result
        // page.
        EXPECT_EQ(StateOf(wizard.btnNext), (ButtonState{true, true, "&Next>"}));
        EXPECT_FALSE(wizard.imgRedx.Visible());
    });
    User().Press("btnCancel").Press("Yes");
    EXPECT_EQ(RunProgram({"/VANTORCHECK", "0", "1.06"}), 0) << Transcript();
}

}  // namespace
}  // namespace e2e
