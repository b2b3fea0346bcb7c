// The headless back-end: boxes recorded and answered by the scripted user, timers and the
// automatic closing on the fake clock, posted work from other threads.
#include <gtest/gtest.h>

#include <thread>

#include "sim/fake_clock.h"
#include "ui/auto_close.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/timer.h"

namespace {

using ui::MessageButtons;
using ui::MessageResult;
using ui::headless::ScriptError;

class HeadlessTest : public ::testing::Test {
protected:
    ui::MessageBoxRequest Box(std::string text, std::string caption, MessageButtons buttons,
                              ui::MessageIcon icon = ui::MessageIcon::Information) {
        return {std::move(text), std::move(caption), buttons, icon, true, nullptr};
    }

    sim::FakeClock clock;
    ui::headless::HeadlessBackend backend{clock};
    ui::Form mainWindow{backend, "TZerfinMain", "ZerfinMain"};
    ui::Timer tmrCloseMsg{mainWindow, "tmrCloseMsg", 5000, false};
    ui::AutoCloser closer{tmrCloseMsg};
};

TEST_F(HeadlessTest, BoxesAreRecordedAndAnsweredByTheScript) {
    backend.User().Press("No").Press("Cancel");
    EXPECT_EQ(backend.ShowMessage(Box("Continue ?", "Warning", MessageButtons::YesNo)), MessageResult::No);
    EXPECT_EQ(backend.ShowMessage(Box("Go", "Confirmation", MessageButtons::OkCancel, ui::MessageIcon::Question)),
              MessageResult::Cancel);
    const auto boxes = backend.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    const ui::headless::ShownWindow& first = boxes[0];
    EXPECT_EQ(first.text, "Continue ?");
    EXPECT_EQ(first.caption, "Warning");
    EXPECT_EQ(first.buttons, MessageButtons::YesNo);
    EXPECT_EQ(first.icon, ui::MessageIcon::Information);
    EXPECT_TRUE(first.topmost);
    EXPECT_FALSE(first.closedByProgram);
    EXPECT_EQ(boxes[1].icon, ui::MessageIcon::Question);
}

TEST_F(HeadlessTest, AStepTheUserCannotTakeFailsTheTest) {
    backend.User().Press("Cancel");
    EXPECT_THROW(backend.ShowMessage(Box("x", "Error", MessageButtons::Ok)), ScriptError);
    // Nobody answers and nothing runs that could close it.
    EXPECT_THROW(backend.ShowMessage(Box("x", "Error", MessageButtons::Ok)), ScriptError);
}

// A user answers as scripted; nobody at the screen is said by the back-end, and what waits gets
// its default answer (scripted steps still come first) until the run is taken to ask for ever.
TEST_F(HeadlessTest, NobodyAtTheScreenGivesDefaultAnswersAndSaysSo) {
    EXPECT_TRUE(backend.UserCanAnswer());
    backend.User().Nobody(2).Press("No");
    EXPECT_FALSE(backend.UserCanAnswer());
    EXPECT_EQ(backend.ShowMessage(Box("x", "A", MessageButtons::YesNo)), MessageResult::No);
    EXPECT_EQ(backend.ShowMessage(Box("x", "B", MessageButtons::YesNo)), MessageResult::Yes);
    ui::Form dialog(backend, "TEjectDisc", "EjectDisc");
    ui::Button ok(dialog, "cmdOK");
    ok.SetDefault(true);
    ok.SetModalResult(ui::ModalResult::Ok);
    EXPECT_EQ(dialog.ShowModal(), ui::ModalResult::Ok);
    EXPECT_THROW(backend.ShowMessage(Box("x", "C", MessageButtons::RetryCancel)), ScriptError);
}

// Nobody at the screen on a page that may not go on (its default Next disabled) leaves by the
// page's Cancel, not by Back; with Next enabled it goes on.
TEST_F(HeadlessTest, NobodyLeavesAPageWhoseNextIsDisabledByItsCancel) {
    for (const bool nextEnabled : {false, true}) {
        SCOPED_TRACE(nextEnabled ? "Next enabled" : "Next disabled");
        ui::headless::HeadlessBackend nobodys{clock};
        nobodys.User().Nobody(1);
        ui::Form page(nobodys, "TWizardPage", "WizardPage");
        ui::Button back(page, "btnBack");
        ui::Button next(page, "btnNext");
        ui::Button cancel(page, "btnCancel");
        back.SetModalResult(ui::ModalResult::Retry);
        next.SetModalResult(ui::ModalResult::Ok);
        next.SetDefault(true);
        next.SetEnabled(nextEnabled);
        cancel.SetModalResult(ui::ModalResult::Cancel);
        cancel.SetCancel(true);
        EXPECT_EQ(page.ShowModal(), nextEnabled ? ui::ModalResult::Ok : ui::ModalResult::Cancel);
    }
}

// A restart under way ends the session as Windows ends it: a dialog that refuses every close
// still returns, what the program shows afterwards closes unseen, and the message loop ends.
TEST_F(HeadlessTest, AnEndedSessionClosesEveryWindowAndEndsTheLoop) {
    ui::Form reboot(backend, "TRebootOrvo", "RebootOrvo");
    ui::Button now(reboot, "cmdReboot");
    now.SetDefault(true);
    now.OnClick = [this] { backend.EndSession(); };
    reboot.OnCloseQuery = [] { return false; };
    backend.User().Press("cmdReboot");
    EXPECT_EQ(reboot.ShowModal(), ui::ModalResult::None);
    EXPECT_EQ(backend.ShowMessage(Box("after", "Information", MessageButtons::Ok)), MessageResult::None);
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_TRUE(backend.Terminated());
    backend.Run();
}

TEST_F(HeadlessTest, UserCloseAnswersWhatACloseReports) {
    backend.User().Close().Close();
    EXPECT_EQ(backend.ShowMessage(Box("x", "A", MessageButtons::Ok)), MessageResult::Ok);
    EXPECT_EQ(backend.ShowMessage(Box("x", "B", MessageButtons::OkCancel)), MessageResult::Cancel);
    // A Yes/No box has no close: the refusal is counted and the box waits for its answer.
    backend.User().Close().Press("Yes");
    EXPECT_EQ(backend.ShowMessage(Box("x", "C", MessageButtons::YesNo)), MessageResult::Yes);
    EXPECT_EQ(backend.User().Refusals(), 1);
}

TEST_F(HeadlessTest, AutomaticClosingClosesTheBoxWithItsCaptionAfterTheInterval) {
    closer.Arm("Warning");
    EXPECT_EQ(closer.CloseCaption(), "Warning");
    const MessageResult result = backend.ShowMessage(Box("notice", "Warning", MessageButtons::Ok));
    EXPECT_EQ(result, MessageResult::Ok);
    const auto box = backend.Boxes().back();
    EXPECT_TRUE(box.closedByProgram);
    EXPECT_EQ(box.OpenForMs(), 5000u);
    EXPECT_FALSE(tmrCloseMsg.Enabled());  // the timer disabled itself
}

TEST_F(HeadlessTest, AutomaticClosingReportsCancelForAnOkCancelBox) {
    closer.Arm("Error");
    EXPECT_EQ(backend.ShowMessage(Box("x", "Error", MessageButtons::OkCancel)), MessageResult::Cancel);
}

TEST_F(HeadlessTest, AutomaticClosingLeavesOtherCaptionsAndYesNoBoxesOpen) {
    closer.Arm("Information");
    backend.User().Wait(10).Press("OK");
    EXPECT_EQ(backend.ShowMessage(Box("x", "Warning", MessageButtons::Ok)), MessageResult::Ok);
    EXPECT_FALSE(backend.Boxes().back().closedByProgram);
    EXPECT_EQ(backend.Boxes().back().OpenForMs(), 10000u);

    closer.Arm("Warning");
    backend.User().Wait(60).Press("No");
    EXPECT_EQ(backend.ShowMessage(Box("x", "Warning", MessageButtons::YesNo)), MessageResult::No);
    EXPECT_FALSE(backend.Boxes().back().closedByProgram);
}

TEST_F(HeadlessTest, ArmingAnEnabledTimerKeepsItsPeriod) {
    closer.Arm("First");
    backend.RunFor(3);
    closer.Arm("Second");  // closeCaption changes, the period does not restart
    EXPECT_EQ(backend.ShowMessage(Box("x", "Second", MessageButtons::Ok)), MessageResult::Ok);
    EXPECT_EQ(backend.Boxes().back().OpenForMs(), 2000u);
}

TEST_F(HeadlessTest, TimersFireOnTheClockOncePerLatePeriod) {
    ui::Timer tmr(mainWindow, "tmr", 100, true);
    int ticks = 0;
    tmr.OnTimer = [&] { ++ticks; };
    backend.RunFor(1.0);
    EXPECT_EQ(ticks, 10);
    clock.Advance(5.0);          // time passes without messages being processed
    backend.ProcessMessages();
    EXPECT_EQ(ticks, 11);
    tmr.SetEnabled(false);
    backend.RunFor(1.0);
    EXPECT_EQ(ticks, 11);
}

TEST_F(HeadlessTest, TimerStoppedByAnEarlierHandlerOfTheSameRoundDoesNotFire) {
    ui::Timer a(mainWindow, "a", 100, true);
    ui::Timer b(mainWindow, "b", 150, true);
    int bTicks = 0;
    a.OnTimer = [&] { b.SetEnabled(false); };
    b.OnTimer = [&] { ++bTicks; };
    clock.Advance(1.0);  // both are due in the same round, a first
    backend.ProcessMessages();
    EXPECT_EQ(bTicks, 0);
}

TEST_F(HeadlessTest, PostedWorkRunsOnTheUserInterfaceThreadOnly) {
    std::thread::id ranOn;
    bool pumpedOnWorker = true;
    std::thread worker([&] {
        backend.Post([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_FALSE(backend.OnUiThread());
        backend.PumpIfUiThread();  // a worker's wait does not pump
        pumpedOnWorker = ranOn != std::thread::id();
    });
    worker.join();
    EXPECT_FALSE(pumpedOnWorker);
    EXPECT_TRUE(backend.OnUiThread());
    backend.PumpIfUiThread();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(HeadlessTest, MessageLoopRunsUntilTerminated) {
    ui::Timer tmr(mainWindow, "tmr", 250, true);
    int ticks = 0;
    tmr.OnTimer = [&] {
        if (++ticks == 4) backend.Terminate();
    };
    backend.Run();
    EXPECT_TRUE(backend.Terminated());
    EXPECT_EQ(ticks, 4);
    EXPECT_DOUBLE_EQ(clock.Seconds(), 1.0);
}

}  // namespace
