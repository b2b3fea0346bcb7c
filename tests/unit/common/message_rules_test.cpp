// The message rules of the run modes: which gate lets a box through, and the automatic closing
// armed with the box's caption (the notice that closes itself after CloseMessageSeconds).
#include <gtest/gtest.h>

#include "app/message_presenter.h"
#include "app/preflight.h"
#include "common/message_rules.h"
#include "sim/fake_clock.h"
#include "sim/system/sim_system.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/timer.h"

namespace {

using common::Gate;

// In every mode, Always passes. Silence is suppressed only when the run is silent and not
// unattended. WebSilence is suppressed only when the run is silent, web-silent and not unattended.
TEST(MessageRules, GatesByRunMode) {
    struct Case {
        bool silent, unattended, webSilent;
        bool silence, webSilence;
    } cases[] = {
        {false, false, false, true, true},
        {true, false, false, false, true},   // /S: web-silence messages still show outside editions 14, 15
        {true, true, false, true, true},     // unattended lets messages through under /S
        {true, false, true, false, false},   // /S in a web-silent edition: both suppressed
        {false, false, true, true, true},
        {true, true, true, true, true},
    };
    // Each case builds fresh options, so flags never carry over from the previous row.
    for (const Case& c : cases) {
        common::FlashOptions options;
        options.Silent = c.silent;
        options.Unattended = c.unattended;
        options.WebSilentMode = c.webSilent;
        EXPECT_TRUE(common::ShownUnder(Gate::Always, options));
        // The three streamed flags identify which row failed.
        EXPECT_EQ(common::ShownUnder(Gate::Silence, options), c.silence) << c.silent << c.unattended << c.webSilent;
        EXPECT_EQ(common::ShownUnder(Gate::WebSilence, options), c.webSilence) << c.silent << c.unattended << c.webSilent;
    }
}

// Wires a headless backend on a fake clock into a form, a close timer on that form, an AutoCloser
// over the timer and the presenter. Members are built in declaration order, so each one exists
// before the member that takes it.
class PresenterTest : public ::testing::Test {
protected:
    // The timer is constructed with interval 0, so the interval from the options is applied here
    // before any test runs.
    void SetUp() override {
        options.CloseMessageSeconds = 5;
        options.CloseTimerInterval = 5000;
        tmrCloseMsg.SetInterval(options.CloseTimerInterval);
    }

    ui::MessageBoxRequest Notice(ui::MessageButtons buttons) {
        return {"This flash utility only supports ...", "Warning", buttons, ui::MessageIcon::Information, true, nullptr};
    }

    sim::FakeClock clock;
    ui::headless::HeadlessBackend backend{clock};
    ui::Form mainWindow{backend, "TZerfinMain", "ZerfinMain"};
    ui::Timer tmrCloseMsg{mainWindow, "tmrCloseMsg", 0, false};
    ui::AutoCloser closer{tmrCloseMsg};
    common::FlashOptions options;
    app::MessagePresenter presenter{backend, options, closer, &mainWindow};
};

// With AutoCloseMessages on, Show returns Ok with no scripted press. The box is closed by the
// program after 5000 ms, the configured 5 seconds times 1000, and the closer keeps the box's own
// caption.
TEST_F(PresenterTest, NoticeClosesItselfAfterTheSetSecondsWhenAutoClosing) {
    options.AutoCloseMessages = true;
    EXPECT_EQ(presenter.Show(Gate::Always, Notice(ui::MessageButtons::Ok)), ui::MessageResult::Ok);
    const auto box = backend.Boxes().back();
    EXPECT_TRUE(box.closedByProgram);
    EXPECT_EQ(box.OpenForMs(), 5000u);
    EXPECT_EQ(closer.CloseCaption(), "Warning");
}

// Without auto-closing, the box stays open until the scripted press. Wait(600) shows up as 600000
// ms open, so Wait counts seconds, and the close timer is never enabled.
TEST_F(PresenterTest, WithoutAutoClosingTheBoxWaitsForTheUser) {
    backend.User().Wait(600).Press("No");
    EXPECT_EQ(presenter.Show(Gate::Always, Notice(ui::MessageButtons::YesNo)), ui::MessageResult::No);
    EXPECT_FALSE(tmrCloseMsg.Enabled());
    EXPECT_EQ(backend.Boxes().back().OpenForMs(), 600000u);
}

// A silent run with the Silence gate returns None, puts nothing on the backend and leaves the
// timer off, even though auto-closing is on.
TEST_F(PresenterTest, SuppressedBoxIsNotShownAndDoesNotArmTheClosing) {
    options.AutoCloseMessages = true;
    options.Silent = true;
    EXPECT_EQ(presenter.Show(Gate::Silence, Notice(ui::MessageButtons::Ok)), ui::MessageResult::None);
    EXPECT_TRUE(backend.Shown().empty());
    EXPECT_FALSE(tmrCloseMsg.Enabled());
}

// ArmAutoClose enables the timer and stores the given caption. The later Show with an empty
// caption argument keeps that armed caption instead of replacing it with the box's.
TEST_F(PresenterTest, ArmsWithTheGivenCaptionAndOwnsTheBox) {
    options.AutoCloseMessages = true;
    // The Japanese administrator failure arms with the dialog's caption, not the box's.
    presenter.ArmAutoClose("ファームウェア　アップデータ");
    EXPECT_TRUE(tmrCloseMsg.Enabled());
    EXPECT_EQ(closer.CloseCaption(), "ファームウェア　アップデータ");
    // A press is scripted in case the box waits for the user.
    backend.User().Press("OK");
    presenter.Show(Gate::Always, Notice(ui::MessageButtons::Ok), "");
    EXPECT_EQ(closer.CloseCaption(), "ファームウェア　アップデータ");
}

}  // namespace

namespace {

// The start-up's power check on the simulated machine.
class PowerCheckTest : public PresenterTest {
protected:
    // The simulated machine and a system-info view over it. The fixture inherits the presenter,
    // backend and options from PresenterTest.
    sim::SystemState machine;
    sim::SimSystemInfo system{machine};
};

// With power {0, 2}, the AC status is 0 and the battery flag is 2, a pair the power rule refuses.
// Languages 0 and 2 both get the English text and 1 gets its own. An OK press is scripted before
// each run because the box waits.
TEST_F(PowerCheckTest, LowBatteryEndsTheRunWithTheWarningInTheRunsLanguage) {
    options.CheckPower = true;
    machine.power = {0, 2};
    const struct {
        int language;
        const char* text;
    } cases[] = {
        {0, "The electric consumption of the battery is insufficient, please use AC power !"},
        {1, "電池電力不足 , 請使用交流電源 !"},
        {2, "The electric consumption of the battery is insufficient, please use AC power !"},
    };
    for (const auto& c : cases) {
        options.Language = c.language;
        backend.User().Press("OK");
        EXPECT_TRUE(app::PowerCheckEndsRun(options, system, presenter));
        const auto box = backend.Boxes().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.buttons, ui::MessageButtons::Ok);
        EXPECT_EQ(box.icon, ui::MessageIcon::Warning);
    }
}

// A silent run still ends on low battery but shows no box. AC status 1, battery flag 1, or
// CheckPower off each let the run go on.
TEST_F(PowerCheckTest, SilentRunsEndWithoutTheBoxAndOtherCasesGoOn) {
    options.CheckPower = true;
    machine.power = {0, 4};
    options.Silent = true;
    EXPECT_TRUE(app::PowerCheckEndsRun(options, system, presenter));
    EXPECT_TRUE(backend.Shown().empty());

    machine.power = {1, 4};  // on AC power
    EXPECT_FALSE(app::PowerCheckEndsRun(options, system, presenter));
    machine.power = {0, 1};  // battery high
    EXPECT_FALSE(app::PowerCheckEndsRun(options, system, presenter));
    machine.power = {0, 2};
    // Flag 2 on battery would refuse, so this case isolates the effect of CheckPower.
    options.CheckPower = false;  // not asked for
    EXPECT_FALSE(app::PowerCheckEndsRun(options, system, presenter));
}

}  // namespace
