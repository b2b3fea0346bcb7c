// The no-match report by edition, language and run mode: the log code, the message with and
// without the detected drives, the dialog of the OEM editions, the web message, the exit codes,
// the automatic closing and the end of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/message_presenter.h"
#include "common/message_rules.h"
#include "common/run_log.h"
#include "dialogs/notice_form.h"
#include "app/no_match_report.h"
#include "drives/drive_list.h"
#include "drives/no_match_report.h"
#include "tests/support/drives_fixture.h"
#include "ui/auto_close.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/timer.h"

namespace app::testing {
namespace {

using drives::DriveList;
using drives::testing::Drive;
using drives::testing::DrivesTest;
using ui::headless::ShownWindow;

constexpr const char* kModel = "ZERFIN DVD-RW ZR-3000";
constexpr const char* kEnglishHead = "No matched drive detected !\nThis utility is only for ZERFIN DVD-RW ZR-3000 drive.\n\n";

class NoMatchReportTest : public DrivesTest {
protected:
    NoMatchReportTest() {
        options.LogEnabled = true;
        log.OpenLog();
    }

    // Runs the report with the exit code the start-up had set.
    void Report(std::string_view detected, std::int32_t startLevel = 0) {
        errorLevel = startLevel;
        app::NoMatchReport report{.options = options,
                             .modelText = kModel,
                             .logLine = [this](std::string_view line) { log.LogLine(line); },
                             .setExitCode = [this](std::int32_t code) { errorLevel = code; },
                             .showWebMessage = [this](const std::string& text) { webMessages.push_back(text); },
                             .showNoSupportedDriveDialog =
                                 [this](int language) {
                                     dialogs::TNoProperDrive dialog(ui, &mainWindow);
                                     dialog.SetTexts(language);
                                     dialog.ShowModal();
                                 },
                             .armAutoClose = [this](const std::string& caption) { messages.ArmAutoClose(caption); },
                             .showMessage =
                                 [this](common::Gate gate, const ui::MessageBoxRequest& request) {
                                     messages.Show(gate, request, std::string());
                                 },
                             .endMinimised =
                                 [this] {
                                     ui.Terminate();
                                     mainWindow.SetBorderStyle(ui::BorderStyle::None);
                                     mainWindow.SetWindowState(ui::WindowState::Minimized);
                                 }};
        report.Run(detected);
    }

    std::vector<ShownWindow> Boxes() const { return ui.Boxes(); }

    void ExpectRunEnded() {
        EXPECT_TRUE(ui.Terminated());
        EXPECT_EQ(mainWindow.GetBorderStyle(), ui::BorderStyle::None);
        EXPECT_EQ(mainWindow.GetWindowState(), ui::WindowState::Minimized);
        EXPECT_NE(machine.Files().Text("log.txt").find("NM=1 \r\n"), std::string::npos);
    }

    ui::headless::HeadlessBackend ui{machine.clock()};
    ui::Form mainWindow{ui, "TZerfinMain", "ZerfinMain"};
    ui::Timer tmrCloseMsg{mainWindow, "tmrCloseMsg", 0, false};
    ui::AutoCloser closer{tmrCloseMsg};
    app::MessagePresenter messages{ui, options, closer, &mainWindow};
    common::RunLog log{machine.Files(), options, [] { return std::string("01/02/26 10:00:00"); }};
    std::int32_t errorLevel = 0;
    std::vector<std::string> webMessages;
};

// Two drives are added and a rule whose range, AA00 to AA99, does not take in the revisions ZR14
// or ZR15; the assert confirms that no drive matched before the report runs.
TEST_F(NoMatchReportTest, MessageNamesTheModelAndTheDrivesFound) {
    AddDrive(Drive("ZR14"), {.portNumber = 1, .pathId = 0, .targetId = 0, .lun = 0});
    AddDrive(Drive("ZR15", "COMBO CX-8"), {.portNumber = 1, .pathId = 0, .targetId = 1, .lun = 0});
    // The rule is set before Start so that BuildDriveList compares both drives against it.
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});
    Start();
    DriveList list(*backend, *rules, options, log);
    list.BuildDriveList();
    ASSERT_EQ(list.MatchedDriveCount(), 0);

    // The OK press is queued before Report because the box is modal; the scripted user answers it
    // as soon as it opens.
    ui.User().Press("OK");
    Report(list.detectedDrivesText());
    const std::vector<ShownWindow> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Each listed drive shows port-path-target-lun, its letter in the order the drives were added,
    // the padded identity and the revision, all after the English head.
    EXPECT_EQ(boxes[0].text, std::string(kEnglishHead) +
                                 "Detected drives :\n"
                                 " 1-0-0-0 D:ZERFIN  DVD-RW ZR-2000   ZR14\n"
                                 " 1-0-1-0 E:ZERFIN  COMBO CX-8       ZR15\n");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Error);
    EXPECT_EQ(boxes[0].buttons, ui::MessageButtons::Ok);
    // The no-match box must be topmost, with the Error caption, icon and a single OK button.
    EXPECT_TRUE(boxes[0].topmost);
    // The standard edition leaves the start-up exit code of 0 as it is.
    EXPECT_EQ(errorLevel, 0);
    // This path ends the run just as the silent and OEM paths do.
    ExpectRunEnded();
}

// One row of the edition table: the options to set, the detected text and starting exit code, then
// the windows, web text and exit code expected afterwards.
struct EditionCase {
    const char* name;
    int edition;
    int language;
    bool silent;
    bool unattended;
    const char* detected;
    std::int32_t startLevel;
    // When set, this is the exact text of the single message box expected.
    const char* box;  // null: no box
    std::int32_t level;
    const char* dialog = nullptr;      // a modal form's class
    const char* webMessage = nullptr;
};

TEST_F(NoMatchReportTest, ByEditionLanguageAndRunMode) {
    const std::string english = kEnglishHead;
    const std::string withDrive = english + "Detected drives :\n" + " 1-0-0-0 D:X\n";
    const std::string japanese =
        "正しいドライブが見つかりません。このアップデートプログラムは ZERFIN DVD-RW ZR-3000 "
        "ドライブにしか使用できません。\n\n";
    const std::string japaneseWithDrive = japanese + "下記のドライブが見付かりました。\n" + " 1-0-0-0 D:X\n";
    const std::string chineseWithDrive =
        "找不到符合條件的光碟機 !\n這個更新程式只適用於 ZERFIN DVD-RW ZR-3000 這個型號的光碟機.\n\n"
        "Detected drives :\n 1-0-0-0 D:X\n";
    // Blank detected text ("  \n") gives the same message as an empty one. Silent hides the box
    // unless Unattended is also set. Edition 8 lowers 259 to 258 while edition 10 keeps 259.
    // Editions 14 and 15 show no box and lower 3 to 2, and only 15 sends the web text. Editions 9
    // and 1 show TNoProperDrive even when silent, and edition 4 shows nothing.
    const std::vector<EditionCase> cases = {
        {"standard, nothing listed", 0, 0, false, false, "", 0, english.c_str(), 0},
        {"standard, blanks listed", 0, 0, false, false, "  \n", 0, english.c_str(), 0},
        {"standard", 0, 0, false, false, " 1-0-0-0 D:X\n", 0, withDrive.c_str(), 0},
        {"edition 8", 8, 0, false, false, " 1-0-0-0 D:X\n", 259, withDrive.c_str(), 258},
        {"edition 8, silent", 8, 0, true, false, " 1-0-0-0 D:X\n", 259, nullptr, 258},
        {"edition 10, Chinese", 10, 1, false, false, " 1-0-0-0 D:X\n", 259, chineseWithDrive.c_str(), 259},
        {"edition 2, Japanese", 2, 2, false, false, "", 0, japanese.c_str(), 0},
        {"edition 3, Japanese", 3, 2, false, false, " 1-0-0-0 D:X\n", 0, japaneseWithDrive.c_str(), 0},
        {"silent", 0, 0, true, false, " 1-0-0-0 D:X\n", 0, nullptr, 0},
        {"silent and unattended", 0, 0, true, true, " 1-0-0-0 D:X\n", 0, withDrive.c_str(), 0},
        {"edition 14", 14, 0, false, false, " 1-0-0-0 D:X\n", 3, nullptr, 2},
        {"edition 15", 15, 0, false, false, " 1-0-0-0 D:X\n", 3, nullptr, 2, nullptr,
         "FW can NOT be updated due to wrong model"},
        {"edition 9", 9, 0, false, false, " 1-0-0-0 D:X\n", 0, nullptr, 0, "TNoProperDrive"},
        {"edition 1, silent", 1, 0, true, false, " 1-0-0-0 D:X\n", 0, nullptr, 0, "TNoProperDrive"},
        {"edition 4", 4, 0, false, false, " 1-0-0-0 D:X\n", 0, nullptr, 0},
    };
    // One fixture serves every row, so each option is set again on every pass and webMessages is
    // cleared; the backend's list of shown windows keeps growing across rows.
    for (const EditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The edition field is an int8_t, so the case's int is narrowed here.
        options.Edition = static_cast<std::int8_t>(c.edition);
        options.Language = c.language;
        options.Silent = c.silent;
        options.Unattended = c.unattended;
        webMessages.clear();
        // The count marks where this row's windows begin in the growing list that ui.Shown()
        // returns.
        const std::size_t shownBefore = ui.Shown().size();
        // An answer is queued only when a window is expected, so an unexpected window finds no
        // answer, and a missing one leaves an answer unused.
        if (c.box != nullptr) ui.User().Press("OK");
        // The OEM dialog is answered through its cmdOK control instead of a message-box OK.
        if (c.dialog != nullptr) ui.User().Press("cmdOK");

        Report(c.detected, c.startLevel);
        // Only the windows shown during this row are copied out.
        const std::vector<ShownWindow> shown(ui.Shown().begin() + static_cast<std::ptrdiff_t>(shownBefore), ui.Shown().end());
        std::vector<std::string> boxes, dialogs;
        // Message boxes are compared by their text and forms by their class, in the order they
        // were shown.
        for (const ShownWindow& window : shown)
            (window.kind == ShownWindow::Kind::MessageBox ? boxes : dialogs)
                .push_back(window.kind == ShownWindow::Kind::MessageBox ? window.text : window.formClass);
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(dialogs, c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{});
        EXPECT_EQ(webMessages, c.webMessage ? std::vector<std::string>{c.webMessage} : std::vector<std::string>{});
        EXPECT_EQ(errorLevel, c.level);
        // No scripted step may be left over, which shows that each queued answer was used by the
        // window this row expected.
        EXPECT_FALSE(ui.User().HasStep());
        // Every row must end the run, whichever edition, language or mode it uses.
        ExpectRunEnded();
    }
}

// With auto-close on and no answer queued, the box must be closed by the program after exactly
// 5000 ms of simulated time, and the closer records the Error caption it was armed for.
TEST_F(NoMatchReportTest, MessageClosesItselfWhenTheRunSaysSo) {
    options.AutoCloseMessages = true;
    options.CloseMessageSeconds = 5;
    // The timer takes milliseconds, so CloseMessageSeconds of 5 is matched here by 5000.
    tmrCloseMsg.SetInterval(5000);
    Report("");
    const std::vector<ShownWindow> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].closedByProgram);
    // OpenForMs is measured on the machine clock that also drives the headless backend and the
    // timer.
    EXPECT_EQ(boxes[0].OpenForMs(), 5000u);
    EXPECT_EQ(closer.CloseCaption(), "Error");

    options.Edition = 14;  // no message, but the closing is armed all the same
    Report("");
    EXPECT_TRUE(closer.Armed());
    // The count stays at the one box from the first run, so edition 14 added none.
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace app::testing
