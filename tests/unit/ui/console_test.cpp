// The console back-end: boxes and forms printed as text, answers read from a terminal, the
// default answers when no terminal is attached.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/fake_clock.h"
#include "ui/console/console_backend.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace {

using ui::MessageButtons;
using ui::MessageResult;

class ConsoleTest : public ::testing::Test {
protected:
    ui::MessageBoxRequest Box(MessageButtons buttons) {
        return {"Your computer needs to restart for\rchanges to take effect.", "Restart Warning", buttons,
                ui::MessageIcon::Question, true, nullptr};
    }

    sim::FakeClock clock;
    std::ostringstream out;
};

TEST_F(ConsoleTest, WithoutATerminalEveryBoxTakesItsFirstButton) {
    std::istringstream none;
    ui::console::StreamInput input(none, false);
    ui::console::ConsoleBackend backend(clock, out, input);
    EXPECT_FALSE(backend.UserCanAnswer());
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::YesNo)), MessageResult::Yes);
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::OkCancel)), MessageResult::Ok);
    const std::string text = out.str();
    EXPECT_NE(text.find("=== Restart Warning ===\n  Your computer needs to restart for\n  changes to take effect.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(no terminal: Yes)"), std::string::npos);
    EXPECT_NE(text.find("--- Restart Warning: Yes"), std::string::npos);
}

TEST_F(ConsoleTest, TerminalAnswersByNumberCaptionCloseOrDefault) {
    std::istringstream lines("2\ncan\n\nx\nno\n7\nyes\n");
    ui::console::StreamInput input(lines, true);
    ui::console::ConsoleBackend backend(clock, out, input);
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::YesNo)), MessageResult::No);        // "2"
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::OkCancel)), MessageResult::Cancel); // "can"
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::OkCancel)), MessageResult::Ok);     // empty line
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::YesNo)), MessageResult::No);        // "x" refused, then "no"
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::YesNo)), MessageResult::Yes);       // "7" unknown, then "yes"
    EXPECT_NE(out.str().find("cannot be closed"), std::string::npos);
    EXPECT_NE(out.str().find("  ?\n"), std::string::npos);
}

// A terminal whose input ends (standard input closed) leaves nobody to answer from then on.
TEST_F(ConsoleTest, InputEndingSwitchesToTheDefaults) {
    std::istringstream lines("no\n");
    ui::console::StreamInput input(lines, true);
    ui::console::ConsoleBackend backend(clock, out, input);
    EXPECT_TRUE(backend.UserCanAnswer());
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::YesNo)), MessageResult::No);
    EXPECT_TRUE(backend.UserCanAnswer());
    EXPECT_EQ(backend.ShowMessage(Box(MessageButtons::RetryCancel)), MessageResult::Retry);
    EXPECT_FALSE(backend.UserCanAnswer());
}

TEST_F(ConsoleTest, FormsOfferTheirShowingButtonsDefaultFirst) {
    std::istringstream lines("1\n");
    ui::console::StreamInput input(lines, true);
    ui::console::ConsoleBackend backend(clock, out, input);
    ui::Form form(backend, "TShowMsg", "ShowMsg");
    form.SetCaption("Warning");
    ui::Label label(form, "lblShowMsg");
    label.SetCaption("Do you wish to continue ?");
    ui::Label hint(form, "lblHint");
    hint.SetCaption("Check Disc & Tray Status...");  // a label's "&" is text, no mnemonic
    ui::Button hidden(form, "cmdHidden");
    hidden.SetVisible(false);
    ui::Button no(form, "cmdNo");
    no.SetCaption("&No");
    no.SetModalResult(ui::ModalResult::No);
    ui::Button yes(form, "cmdYes");
    yes.SetCaption("&Yes");
    yes.SetDefault(true);
    yes.SetModalResult(ui::ModalResult::Yes);
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Yes);
    const std::string text = out.str();
    EXPECT_NE(text.find("=== Warning (TShowMsg) ===\n  Do you wish to continue ?\n  Check Disc & Tray Status...\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[1] Yes  [2] No  [x] close"), std::string::npos) << text;
}

TEST_F(ConsoleTest, WithoutATerminalAFormThatStaysOpenIsClosed) {
    std::istringstream none;
    ui::console::StreamInput input(none, false);
    ui::console::ConsoleBackend backend(clock, out, input);
    ui::Form form(backend, "TRebootOrvo", "RebootOrvo");
    form.SetBorderIcons(0);
    ui::Button now(form, "cmdRebootOrvoNow");
    now.SetCaption("Reboot");
    int presses = 0;
    now.OnClick = [&] { ++presses; };  // the restart is under way; the form stays
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    EXPECT_EQ(presses, 1);
    EXPECT_NE(out.str().find("(no terminal: closed)"), std::string::npos);
}

// A main window: a drive list and two buttons, waiting for its user while nothing else happens.
struct MainWindowModel {
    explicit MainWindowModel(ui::Backend& backend) : form(backend, "TMainModel", "MainModel"), drives(form, "cboDrives"),
          update(form, "cmdUpdate"), close(form, "cmdClose") {
        form.SetCaption("Zerfin");
        drives.SetItems({"D: KALDORA DVD-RW KD-816S 1.05", "E: KALDORA DVD-RW KD-816S 1.04"});
        drives.SetItemIndex(0);
        drives.OnChange = [this] { ++changes; };
        update.SetCaption("&Update");
        update.SetDefault(true);
        update.OnClick = [this, &backend] {
            updatedLine = drives.ItemIndex();
            backend.Terminate();
        };
        close.SetCaption("&Close");
        close.OnClick = [this] { form.Close(); };
        form.OnClose = [this, &backend] {
            closed = true;
            backend.Terminate();
        };
    }
    ui::Form form;
    ui::ComboBox drives;
    ui::Button update;
    ui::Button close;
    int changes = 0;
    int updatedLine = -1;
    bool closed = false;
};

TEST_F(ConsoleTest, AWaitingMainWindowTakesALineOfItsListAndAButtonFromTheTerminal) {
    std::istringstream lines("\n#2\nupdate\n");  // Enter alone must not start the update
    ui::console::StreamInput input(lines, true);
    ui::console::ConsoleBackend backend(clock, out, input);
    MainWindowModel window(backend);
    window.form.Show();
    backend.Run();
    EXPECT_EQ(window.changes, 1);
    EXPECT_EQ(window.updatedLine, 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("  *#1 D: KALDORA DVD-RW KD-816S 1.05\n   #2 E: KALDORA"), std::string::npos) << text;
    EXPECT_NE(text.find("  *#2 E: KALDORA"), std::string::npos) << "the new selection is shown" << text;
    EXPECT_NE(text.find("[1] Update  [2] Close  [x] close"), std::string::npos) << text;
}

TEST_F(ConsoleTest, WithoutATerminalAWaitingMainWindowIsClosedNeverPressed) {
    struct Case {
        const char* name;
        const char* lines;
        bool interactive;
    };
    for (const Case c : {Case{"no terminal", "", false}, Case{"the terminal's input ends", "#2\n", true}}) {
        SCOPED_TRACE(c.name);
        std::istringstream lines(c.lines);
        ui::console::StreamInput input(lines, c.interactive);
        ui::console::ConsoleBackend backend(clock, out, input);
        MainWindowModel window(backend);
        window.form.Show();
        backend.Run();
        EXPECT_EQ(window.updatedLine, -1) << "the default button was pressed without a user";
        EXPECT_TRUE(window.closed);
    }
}

// Timers keep ticking while the main window waits: it is printed again only when it changed.
TEST_F(ConsoleTest, AWaitingMainWindowIsPrintedAgainOnlyWhenItChanges) {
    struct SlowInput final : ui::console::TerminalInput {
        int waits = 0;
        bool Interactive() const override { return true; }
        Read ReadLine(std::string& line, std::uint64_t) override {
            if (++waits <= 3) return Read::Timeout;  // three timer turns, then the user closes it
            line.assign(1, 'x');
            return Read::Line;
        }
    } input;
    ui::console::ConsoleBackend backend(clock, out, input);
    MainWindowModel window(backend);
    ui::Timer tick(window.form, "tmrTick", 100, true);
    int ticks = 0;
    tick.OnTimer = [&] {
        if (++ticks == 2) window.drives.SetItemIndex(1);
    };
    window.form.Show();
    backend.Run();
    EXPECT_TRUE(window.closed);
    EXPECT_GE(ticks, 3);
    const std::string text = out.str();
    std::size_t prints = 0;
    for (std::size_t at = text.find("=== Zerfin ==="); at != std::string::npos; at = text.find("=== Zerfin ===", at + 1)) ++prints;
    EXPECT_EQ(prints, 2u) << text;  // once at first, once after the selection changed
}

// A terminal that stays silent for a number of waits (a timer falls due meanwhile), answers once,
// then stays silent again.
class SlowTerminal final : public ui::console::TerminalInput {
public:
    SlowTerminal(int silentWaits, std::string answer) : silentWaits_(silentWaits), answer_(std::move(answer)) {}
    bool Interactive() const override { return true; }
    Read ReadLine(std::string& line, std::uint64_t) override {
        if (silentWaits_-- != 0) return Read::Timeout;
        line = answer_;
        return Read::Line;
    }

private:
    int silentWaits_;
    std::string answer_;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// While a dialog waits, a timer ticking every second (the monitor) must not print its choices
// and prompt again: once when it opens, again only after an answer.
TEST_F(ConsoleTest, AWaitingDialogPrintsItsChoicesOnceWhileTimersTick) {
    SlowTerminal input(5, "maybe");  // five silent seconds, then an answer that is no choice
    ui::console::ConsoleBackend backend(clock, out, input);
    ui::Form form(backend, "TShowMsg", "ShowMsg");
    form.SetCaption("Warning");
    ui::Button yes(form, "cmdYes");
    yes.SetCaption("&Yes");
    yes.SetModalResult(ui::ModalResult::Yes);
    int ticks = 0;
    ui::Timer monitor(form, "tmrMonitor", 1000);
    monitor.OnTimer = [&] {
        if (++ticks == 7) form.Close();  // after the "?" and two more silent seconds
    };
    form.ShowModal();
    const std::string text = out.str();
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(Occurrences(text, "[1] Yes"), 2u) << "once on opening, once after the answer\n" << text;
    EXPECT_EQ(Occurrences(text, "> "), 2u) << text;
}

// "x" is offered only where closing the window works: not on a Yes/No box, nor on a form
// without a close box; an OK/Cancel box and an ordinary form offer it.
TEST_F(ConsoleTest, CloseIsOfferedOnlyWhereItWorks) {
    std::istringstream lines("1\n1\n1\n");
    ui::console::StreamInput input(lines, true);
    ui::console::ConsoleBackend backend(clock, out, input);
    backend.ShowMessage(Box(MessageButtons::YesNo));
    EXPECT_EQ(out.str().find("[x] close"), std::string::npos) << out.str();
    backend.ShowMessage(Box(MessageButtons::OkCancel));
    EXPECT_NE(out.str().find("[2] Cancel  [x] close"), std::string::npos) << out.str();
    out.str("");
    ui::Form form(backend, "TRebootOrvo", "RebootOrvo");
    form.SetBorderIcons(0);
    ui::Button now(form, "cmdRebootOrvoNow");
    now.SetCaption("Reboot");
    now.SetModalResult(ui::ModalResult::Ok);
    form.ShowModal();
    EXPECT_NE(out.str().find("[1] Reboot\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("[x] close"), std::string::npos) << out.str();
}

}  // namespace
