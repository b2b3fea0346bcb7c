// Every dialog form in real windows, in each language: what Windows reports of each control
// (class, text, position, size, visibility, enabled state, font face) is what the model says,
// scaled by the window's DPI. Run under Wine with a display, once at 96 DPI and once at 144
// (ZERFIN_GUI_DPI names the DPI the session was set to, so a setting that did not take fails).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/os_info.h"
#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_orvo.h"
#include "dialogs/frm_restart.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/frm_show_msg.h"
#include "dialogs/frm_update_cfm.h"
#include "dialogs/frm_warning.h"
#include "dialogs/frm_web_silent.h"
#include "dialogs/notice_form.h"
#include "os/win32/utf.h"
#include "sim/system/sim_system.h"
#include "sim/system/windows_versions.h"
#include "tests/support/simulated_system.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/win32/control_names.h"
#include "ui/win32/dpi.h"
#include "ui/win32/font_cache.h"
#include "ui/win32/win32_backend.h"

namespace {

using ui::win32::ScaleToDpi;

std::string WindowText(HWND window) {
    wchar_t buffer[2048] = {};
    GetWindowTextW(window, buffer, 2048);
    return os::win32::Narrow(buffer);
}

std::string WindowClass(HWND window) {
    wchar_t buffer[128] = {};
    GetClassNameW(window, buffer, 128);
    std::string name = os::win32::Narrow(buffer);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The system class each kind of control is made of (compared without case).
std::string ExpectedClass(const ui::Control& control) {
    const std::string kind = control.ClassName();
    if (kind == "TBitBtn" || kind == "TGroupBox") return "button";
    if (kind == "TComboBox") return "combobox";
    if (kind == "TProgressBar") return "msctls_progress32";
    if (kind == "TMemo") return "edit";
    return "static";
}

// The designer name the back-end tags a control window with, as another process reads it.
std::string DesignerName(HWND window) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(window, ui::win32::kControlNameProperty)));
    wchar_t name[256] = {};
    if (atom == 0 || GlobalGetAtomNameW(atom, name, 256) == 0) return "(none)";
    return os::win32::Narrow(name);
}

RECT ClientRectOf(HWND child, HWND form) {
    RECT area{};
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

struct FormCase {
    const char* name;
    std::function<std::unique_ptr<ui::Form>(ui::Backend&, ui::Form&, const common::SystemAccess&, int language)> make;
};

template <typename F>
std::unique_ptr<ui::Form> WithTexts(std::unique_ptr<F> form, int language) {
    form->SetTexts(language);
    return form;
}

const std::vector<FormCase>& Forms() {
    static const std::vector<FormCase> forms = {
        {"TEjectDisc", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TEjectDisc>(b, &o), l); }},
        {"TInvalidUser", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TInvalidUser>(b, &o), l); }},
        {"TReboot", [](auto& b, auto& o, auto& s, int l) { return WithTexts(std::make_unique<dialogs::TReboot>(b, &o, s), l); }},
        {"TRebootOrvo", [](auto& b, auto& o, auto& s, int l) { return WithTexts(std::make_unique<dialogs::TRebootOrvo>(b, &o, s), l); }},
        {"TfrmRestart", [](auto& b, auto& o, auto& s, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TfrmRestart>(b, &o, s); }},
        {"TShortMsg", [](auto& b, auto& o, auto&, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TShortMsg>(b, &o); }},
        {"TShowMsg", [](auto& b, auto& o, auto&, int l) {
             auto form = std::make_unique<dialogs::TShowMsg>(b, &o);
             form->SetTexts(l, 0);
             return std::unique_ptr<ui::Form>(std::move(form));
         }},
        {"TUpdateCfm", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TUpdateCfm>(b, &o), l); }},
        {"TfrmWarning", [](auto& b, auto& o, auto&, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TfrmWarning>(b, &o); }},
        {"TfrmVantorWebSilent", [](auto& b, auto& o, auto&, int) {
             auto form = std::make_unique<dialogs::TfrmVantorWebSilent>(b, &o);
             form->SetMessage("The drive firmware was updated.");
             return std::unique_ptr<ui::Form>(std::move(form));
         }},
        {"TMostUpdate", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TMostUpdate>(b, &o), l); }},
        {"TNoProperDrive", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TNoProperDrive>(b, &o), l); }},
    };
    return forms;
}

int SessionDpi() {
    const char* dpi = std::getenv("ZERFIN_GUI_DPI");
    return dpi != nullptr ? std::atoi(dpi) : ui::win32::kDesignDpi;
}

class FormReadback : public ::testing::TestWithParam<int>, protected testing_support::SimulatedSystem {
protected:
    FormReadback() {
        sim::ApplyWindowsVersion(*sim::FindWindowsVersion("win7-sp1"), machine, libraries, registryState);
        machine.tokenGroups = sim::AdministratorTokenGroups();
        owner.SetCaption("Zerfin Updater(1.00)");
    }

    // Compares one shown form with its windows.
    void ExpectWindowsMatch(ui::Form& form) {
        HWND window = backend.WindowOf(form);
        ASSERT_NE(window, nullptr) << form.ClassName();
        const int dpi = backend.DpiOf(form);
        EXPECT_EQ(dpi, SessionDpi()) << form.ClassName();
        EXPECT_EQ(WindowText(window), form.Caption()) << form.ClassName();
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, ScaleToDpi(form.ClientWidth(), dpi)) << form.ClassName();
        EXPECT_EQ(client.bottom, ScaleToDpi(form.ClientHeight(), dpi)) << form.ClassName();
        for (ui::Control* control : form.Controls()) {
            SCOPED_TRACE(form.ClassName() + "." + control->Name());
            HWND child = backend.WindowOf(*control);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(GetParent(child), window);
            EXPECT_EQ(WindowClass(child), ExpectedClass(*control));
            EXPECT_EQ(DesignerName(child), control->Name());
            const std::string kind = control->ClassName();
            if (kind == "TMemo") {
                EXPECT_EQ(WindowText(child), static_cast<ui::Memo*>(control)->Text());
            } else if (kind != "TComboBox") {
                EXPECT_EQ(WindowText(child), control->Caption());
            }
            int left = control->Left();
            int top = control->Top();
            for (const ui::Control* p = control->Parent(); p != nullptr; p = p->Parent()) {
                left += p->Left();
                top += p->Top();
            }
            const RECT area = ClientRectOf(child, window);
            EXPECT_EQ(area.left, ScaleToDpi(left, dpi));
            EXPECT_EQ(area.top, ScaleToDpi(top, dpi));
            EXPECT_EQ(area.right - area.left, ScaleToDpi(control->Width(), dpi));
            // A closed combo box is as high as its selection field allows: within two pixels.
            const int height = area.bottom - area.top;
            if (kind == "TComboBox") {
                EXPECT_NEAR(height, ScaleToDpi(control->Height(), dpi), 2);
            } else {
                EXPECT_EQ(height, ScaleToDpi(control->Height(), dpi));
            }
            EXPECT_EQ(IsWindowVisible(child) != FALSE, control->Showing());
            EXPECT_EQ(IsWindowEnabled(child) != FALSE, control->Enabled());
            if (kind == "TImage") continue;  // a picture draws no text
            auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            ASSERT_NE(font, nullptr);
            LOGFONTW logFont{};
            ASSERT_NE(GetObjectW(font, sizeof(logFont), &logFont), 0);
            EXPECT_EQ(os::win32::Narrow(logFont.lfFaceName), control->GetFont().name);
            EXPECT_EQ(logFont.lfCharSet, control->GetFont().charset);
            EXPECT_EQ(logFont.lfHeight, -MulDiv(control->GetFont().size, dpi, 72));
        }
    }

    ui::win32::Win32Backend backend{GetModuleHandleW(nullptr)};
    ui::Form owner{backend, "TZerfinMain", "ZerfinMain"};
};

TEST_P(FormReadback, EveryFormsWindowsMatchTheModel) {
    for (const FormCase& entry : Forms()) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ui::Form> form = entry.make(backend, owner, system, GetParam());
        form->Show();
        backend.ProcessMessages();
        ExpectWindowsMatch(*form);
        form->Hide();
        EXPECT_FALSE(IsWindowVisible(backend.WindowOf(*form)));
    }
}

// Changes after the window exists reach it: text, enabled state, visibility, bounds.
TEST_P(FormReadback, ChangesOfTheModelReachTheWindows) {
    dialogs::TUpdateCfm form(backend, &owner);
    form.SetTexts(GetParam());
    form.Show();
    for (ui::Control* control : form.Controls()) {
        if (std::string(control->ClassName()) != "TBitBtn") continue;
        control->SetCaption("&Changed");
        control->SetEnabled(false);
        control->SetBounds({control->Left() + 3, control->Top() + 2, control->Width() + 10, control->Height()});
        control->SetVisible(false);
    }
    form.SetCaption("Changed caption");
    backend.ProcessMessages();
    ExpectWindowsMatch(form);
}

INSTANTIATE_TEST_SUITE_P(Languages, FormReadback, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(info.param == 0 ? "English" : info.param == 1 ? "TraditionalChinese" : "Japanese"); });

}  // namespace
