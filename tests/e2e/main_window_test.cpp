// The main window while it runs: the time-based progress text by language, the progress and
// status callbacks of the flashing paths arriving from another thread, the refused suspend
// and close during an update, and the language of the controls.
#include <thread>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

app::TZerfinMain& MainWindow(ui::Form* form) {
    auto* window = dynamic_cast<app::TZerfinMain*>(form);
    if (window == nullptr) throw std::runtime_error("the main window is not on top");
    return *window;
}

// An interactive run whose user looks at the waiting main window, then closes it.
void LookAtMainWindow(RunHarness& run, int language, std::function<void(app::TZerfinMain&)> look) {
    run.Pack(run.StandardManifest(Options({{1, static_cast<char>('0' + language)}})));
    run.Machine(RunHarness::ModelDrive('E', "1.05"));
    run.User().Look([look](ui::Form* form) { look(MainWindow(form)); });
    run.User().Press("cmdClose");
    EXPECT_EQ(run.RunProgram(), 0) << run.Transcript();
}

TEST(Progress, FillsIn36SecondsWithTheTextOfTheLanguage) {
    struct Case {
        int language;
        const char* newRevision;
        const char* prefix;
        const char* full;
    };
    const std::string longPrefix = "This may take as long as two minutes. Please wait for the process to complete. ";
    const Case cases[] = {
        {0, "1.06", "Programming ", "Programming .........."},
        {0, "1D06", longPrefix.c_str(), "This may take as long as two minutes. Please wait for the process to complete. .........."},
        {0, "1d06", longPrefix.c_str(), "This may take as long as two minutes. Please wait for the process to complete. .........."},
        {1, "1D06", "寫入快閃記憶體 ", "寫入快閃記憶體 .........."},
        {2, "1.06", "ファームウェアのアップデートが実行中", "ファームウェアのアップデートが実行中 .........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("language ") + std::to_string(c.language) + ", revision " + c.newRevision);
        RunHarness run;
        LookAtMainWindow(run, c.language, [&c](app::TZerfinMain& window) {
            window.lblNewFW.SetCaption(c.newRevision);
            window.pbar.SetRange(0, 360);
            window.pbar.SetStep(1);
            window.pbar.SetPosition(0);
            window.tmrTimer();
            EXPECT_EQ(window.pbar.Position(), 1);
            EXPECT_EQ(window.lblPercent.Caption(), "0 %");
            EXPECT_EQ(window.lblMsg.Caption(), std::string(c.prefix) + ".");
            for (int tick = 2; tick <= 37; ++tick) window.tmrTimer();
            EXPECT_EQ(window.lblPercent.Caption(), "10 %");
            EXPECT_EQ(window.lblMsg.Caption(), std::string(c.prefix) + std::string(7, '.'));
            for (int tick = 38; tick <= 360; ++tick) window.tmrTimer();
            EXPECT_EQ(window.lblPercent.Caption(), "100 %");
            EXPECT_EQ(window.lblMsg.Caption(), c.prefix);  // 360 mod 10 dots
            window.tmrTimer();  // full: the text of the full bar, the bar stays
            EXPECT_EQ(window.pbar.Position(), 360);
            EXPECT_EQ(window.lblMsg.Caption(), c.full);
        });
    }
}

TEST(Callbacks, ReachTheControlsOnTheUserInterfaceThread) {
    RunHarness run;
    LookAtMainWindow(run, 0, [&run](app::TZerfinMain& window) {
        window.pbar.SetRange(0, 360);
        atapi::UpdateProgress& progress = window.Progress();
        std::thread worker([&progress] {
            progress.Percent(37);
            progress.Status("WriteCmd ...");
        });
        worker.join();
        // Posted, not yet applied: only the user-interface thread changes the controls.
        EXPECT_EQ(window.pbar.Max(), 360);
        EXPECT_NE(window.lblMsg.Caption(), "WriteCmd ...");
        run.backend_.ProcessMessages();
        EXPECT_EQ(window.pbar.Max(), 100);
        EXPECT_EQ(window.pbar.Position(), 37);
        EXPECT_EQ(window.lblPercent.Caption(), "37 %");
        EXPECT_EQ(window.lblMsg.Caption(), "WriteCmd ...");
    });
}

TEST(Language, JapaneseControlsUseTheirFontAndShowAnArrow) {
    RunHarness run;
    LookAtMainWindow(run, 2, [](app::TZerfinMain& window) {
        EXPECT_EQ(window.lblTo.Caption(), "->");
        EXPECT_EQ(window.cmdUpdate.Caption(), "アップデート");
        for (const ui::Control* control : {static_cast<const ui::Control*>(&window.Label1),
                                           static_cast<const ui::Control*>(&window.lblTo),
                                           static_cast<const ui::Control*>(&window.cmdClose)}) {
            EXPECT_EQ(control->GetFont().name, "MS Gothic") << control->Name();
            EXPECT_EQ(control->GetFont().charset, ui::kShiftJisCharset) << control->Name();
        }
        EXPECT_FALSE(window.lblMsg.GetFont().bold);
        EXPECT_FALSE(window.cmdUpdate.GetFont().bold);
        EXPECT_EQ(window.cmdUpdate.GetFont().size, 8);
    });
}

// While an update runs, a suspend is refused and the notice pops up once; the moment is taken
// at the drive preparation's "remove the disc" box, after the update command has begun.
TEST(PowerBroadcast, RefusesSuspendWhileAnUpdateRuns) {
    RunHarness run;
    // CheckDiscAndTray, AutoStart, ExitAfterUpdate, Unattended: the preparation talks to the user.
    run.Pack(run.StandardManifest(Options({{4, '1'}, {7, '1'}, {8, '1'}, {27, '1'}})));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes\ntake_disc_on_eject = yes"));
    run.User().Look([&run](ui::Form*) {
        app::TZerfinMain& window = *run.Window();
        EXPECT_EQ(window.lblMsg.Caption(), "Tray Out ...");
        EXPECT_EQ(window.OnPowerBroadcast(app::kPowerQuerySuspend), app::kBroadcastQueryDeny);
        EXPECT_EQ(window.OnPowerBroadcast(app::kPowerSuspend), app::kBroadcastQueryDeny);
        EXPECT_EQ(window.OnPowerBroadcast(7), 0u);  // a resume is no business of the update
        EXPECT_EQ(window.suiMSNPopForm1.TimesShown(), 1);
    });
    run.User().Press("OK");
    EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
    ASSERT_EQ(run.Boxes().size(), 1u) << run.Transcript();
    EXPECT_EQ(run.Boxes()[0].text, "Please remove the disc.");
    EXPECT_EQ(run.backend_.Popups(),
              (std::vector<std::string>{"Firmware is updating, suspend or standby power change are denied !"}));
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
    EXPECT_EQ(run.Codes(), (std::vector<std::string>{"SILENT=1", "CHG:E=1", "ZR=1", "UP:NA=0", "PP=1", "UP:CD=1",
                                                     "TD=1", "TD:DONE"}));
}

// The close box or Alt+F4 during an update leaves the window (and the flash) alone and says why,
// in the run's language; before the update they are refused without a word.
TEST(CloseBox, IsRefusedWithItsReasonWhileAnUpdateRuns) {
    const std::pair<char, const char*> cases[] = {
        {'0', "The firmware is being updated. The window can be closed when the update has finished."},
        {'2', "ファームウェアをアップデートしています。アップデートが終わるまでウィンドウを閉じることはできません。"},
    };
    for (const auto& [language, reason] : cases) {
        SCOPED_TRACE(std::string("language ") + language);
        RunHarness run;
        run.Pack(run.StandardManifest(Options({{1, language}, {4, '1'}, {7, '1'}, {8, '1'}})));
        run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes\ntake_disc_on_eject = yes"));
        run.User().Look([&run](ui::Form*) {
            app::TZerfinMain& window = *run.Window();
            EXPECT_FALSE(window.CloseByUser());
            EXPECT_TRUE(window.Visible());
        });
        run.User().Press("OK");
        EXPECT_EQ(run.RunProgram({"/LOG"}), 0) << run.Transcript();
        EXPECT_EQ(run.backend_.Popups(), std::vector<std::string>{reason});
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
    }
    RunHarness idle;
    LookAtMainWindow(idle, 0, [](app::TZerfinMain& window) {
        EXPECT_FALSE(window.CloseByUser());
        EXPECT_EQ(window.suiMSNPopForm1.TimesShown(), 0);
    });
}

TEST(PowerBroadcast, IsGrantedWhenNoUpdateRuns) {
    RunHarness run;
    LookAtMainWindow(run, 0, [](app::TZerfinMain& window) {
        EXPECT_EQ(window.OnPowerBroadcast(app::kPowerQuerySuspend), 0u);
        EXPECT_EQ(window.suiMSNPopForm1.TimesShown(), 0);
    });
}

}  // namespace
}  // namespace e2e
