/*
 * Members are built in declaration order, and each one takes the one declared before it. The fake
 * clock drives the headless back-end, the main window lives on that back-end, the close timer
 * belongs to the main window and the closer works that timer, so reordering the members would pass
 * an unbuilt object along. The constructor fills the inherited machine, library and registry state
 * for one Windows version before any test body runs. The static helpers find controls by name and
 * compare caption and font, naming the form class and control on failure.
 */
#pragma once
// What the dialog tests share: the headless back-end on the fake clock, a main window that owns
// the dialogs and its close timer, and a simulated Windows 7 machine with an administrator.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "common/os_info.h"
#include "sim/fake_clock.h"
#include "sim/system/sim_system.h"
#include "sim/system/windows_versions.h"
#include "tests/support/simulated_system.h"
#include "ui/auto_close.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/timer.h"

namespace test {

class FormTest : public ::testing::Test, protected testing_support::SimulatedSystem {
protected:
    FormTest() {
        // The result of FindWindowsVersion is dereferenced without a check, so this version key
        // must be one it knows.
        sim::ApplyWindowsVersion(*sim::FindWindowsVersion("win7-sp1"), machine, libraries, registryState);
        machine.tokenGroups = sim::AdministratorTokenGroups();
        // The Chinese dialogs in these tests expect this same caption.
        mainWindow.SetCaption("Zerfin Updater(1.00)");
    }

    // Arms the automatic closing as a run with CloseMessageSeconds = `seconds` does.
    void ArmAutoClose(const std::string& caption, int seconds) {
        // Converts seconds to milliseconds: 5 gives 5000, which the tests read back as the time
        // the dialog stayed open on the fake clock.
        tmrCloseMsg.SetInterval(static_cast<std::uint32_t>(seconds) * 1000);
        closer.Arm(caption);
    }

    // An ASSERT inside a helper returns only from the helper, so a missing control stops the check
    // of the controls after it but not the test.
    static void ExpectTexts(const ui::Form& form, const std::string& caption,
                            std::initializer_list<std::pair<const char*, const char*>> controls) {
        EXPECT_EQ(form.Caption(), caption) << form.ClassName();
        for (const auto& [name, text] : controls) {
            const ui::Control* control = form.FindControl(name);
            ASSERT_NE(control, nullptr) << form.ClassName() << "." << name;
            EXPECT_EQ(control->Caption(), text) << form.ClassName() << "." << name;
        }
    }

    static void ExpectFont(const ui::Form& form, const char* control, const char* name, int size, std::uint8_t charset) {
        const ui::Control* c = form.FindControl(control);
        ASSERT_NE(c, nullptr) << control;
        EXPECT_EQ(c->GetFont().name, name) << form.ClassName() << "." << control;
        EXPECT_EQ(c->GetFont().size, size) << form.ClassName() << "." << control;
        EXPECT_EQ(c->GetFont().charset, charset) << form.ClassName() << "." << control;
    }

    // The Japanese font is MS Gothic with the Shift-JIS character set; only the point size differs
    // between controls.
    static void ExpectJapanese(const ui::Form& form, const char* control, int size) {
        ExpectFont(form, control, "MS Gothic", size, ui::kShiftJisCharset);
    }

    // The design font is Tahoma 8 with the default character set, which controls keep when no
    // language-specific font is set.
    static void ExpectDesignFont(const ui::Form& form, const char* control) {
        ExpectFont(form, control, "Tahoma", 8, ui::kDefaultCharset);
    }

    sim::FakeClock clock;
    ui::headless::HeadlessBackend backend{clock};
    ui::Form mainWindow{backend, "TZerfinMain", "ZerfinMain"};
    ui::Timer tmrCloseMsg{mainWindow, "tmrCloseMsg", 0, false};
    ui::AutoCloser closer{tmrCloseMsg};

};

}  // namespace test
