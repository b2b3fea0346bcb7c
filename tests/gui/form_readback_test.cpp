// Every dialog form in real windows, in each language: what Windows reports of each control
// (class, text, position, size, visibility, enabled state, font face) is what the model says,
// scaled by the window's DPI. Run under Wine with a display, once at 96 DPI and once at 144
// (ZERFIN_GUI_DPI names the DPI the session was set to, so a setting that did not take fails).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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
#include "ui/backend.h"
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

// With ZERFIN_GUI_SHOTS naming a folder, a picture of each shown form is left there as
// NAME-LANGUAGE-DPI.bmp (the window with its frame, as drawn on the screen).
void SavePicture(HWND window, const std::string& name) {
    const char* folder = std::getenv("ZERFIN_GUI_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The picture only: the windows get a moment to reach the screen.
    for (int turn = 0; turn < 10; ++turn) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(50);
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + size), 0, 0,
                          static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header)};
    if (FILE* out = std::fopen((std::string(folder) + "/" + name + ".bmp").c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(bits, 1, size, out);
        std::fclose(out);
    }
    DeleteObject(picture);
}

struct FormCase {
    const char* name;
    std::function<std::unique_ptr<ui::Form>(ui::Backend&, ui::Form&, const common::SystemAccess&, int language)> make;
    const char* firstFocus;  // the control that has the keyboard focus when the form opens; "" for the form itself
    std::optional<ui::ModalResult> escape;  // how Escape closes the form; none when it stays open
};

template <typename F>
std::unique_ptr<ui::Form> WithTexts(std::unique_ptr<F> form, int language) {
    form->SetTexts(language);
    return form;
}

const std::vector<FormCase>& Forms() {
    static const std::vector<FormCase> forms = {
        {"TEjectDisc", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TEjectDisc>(b, &o), l); }, "cmdOK", ui::ModalResult::Cancel},
        {"TInvalidUser", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TInvalidUser>(b, &o), l); }, "cmdOK", ui::ModalResult::Ok},
        {"TReboot", [](auto& b, auto& o, auto& s, int l) { return WithTexts(std::make_unique<dialogs::TReboot>(b, &o, s), l); }, "cmdRebootNow", ui::ModalResult::Cancel},
        {"TRebootOrvo", [](auto& b, auto& o, auto& s, int l) { return WithTexts(std::make_unique<dialogs::TRebootOrvo>(b, &o, s), l); }, "cmdRebootOrvoNow", std::nullopt},
        {"TfrmRestart", [](auto& b, auto& o, auto& s, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TfrmRestart>(b, &o, s); }, "cmdRebootNow", ui::ModalResult::Cancel},
        {"TShortMsg", [](auto& b, auto& o, auto&, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TShortMsg>(b, &o); }, "", std::nullopt},
        {"TShowMsg", [](auto& b, auto& o, auto&, int l) {
             auto form = std::make_unique<dialogs::TShowMsg>(b, &o);
             form->SetTexts(l, 0);
             return std::unique_ptr<ui::Form>(std::move(form));
         }, "cmdYes", ui::ModalResult::No},
        {"TUpdateCfm", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TUpdateCfm>(b, &o), l); }, "cmdOK", ui::ModalResult::Cancel},
        {"TfrmWarning", [](auto& b, auto& o, auto&, int) -> std::unique_ptr<ui::Form> { return std::make_unique<dialogs::TfrmWarning>(b, &o); }, "cmdOK", ui::ModalResult::Cancel},
        {"TfrmVantorWebSilent", [](auto& b, auto& o, auto&, int) {
             auto form = std::make_unique<dialogs::TfrmVantorWebSilent>(b, &o);
             form->SetMessage("The drive firmware was updated.");
             return std::unique_ptr<ui::Form>(std::move(form));
         }, "btnDone", ui::ModalResult::Cancel},
        {"TMostUpdate", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TMostUpdate>(b, &o), l); }, "cmdOK", ui::ModalResult::Ok},
        {"TNoProperDrive", [](auto& b, auto& o, auto&, int l) { return WithTexts(std::make_unique<dialogs::TNoProperDrive>(b, &o), l); }, "cmdOK", ui::ModalResult::Ok},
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

    // No two shown controls overlap (a container and what sits in it aside), and each lies
    // inside the form's client area: a text that grew with its language pushed the rest away.
    void ExpectNothingOverlaps(ui::Form& form) {
        HWND window = backend.WindowOf(form);
        RECT client{};
        GetClientRect(window, &client);
        std::vector<std::pair<const ui::Control*, RECT>> placed;
        for (ui::Control* control : form.Controls()) {
            const std::string kind = control->ClassName();
            if (!control->Showing() || kind == "TGroupBox" || kind == "TPanel" || kind == "TBevel") continue;
            const RECT area = ClientRectOf(backend.WindowOf(*control), window);
            EXPECT_TRUE(area.left >= 0 && area.top >= 0 && area.right <= client.right && area.bottom <= client.bottom)
                << form.ClassName() << "." << control->Name() << " runs out of the form";
            for (const auto& [other, otherArea] : placed) {
                RECT common{};
                EXPECT_FALSE(IntersectRect(&common, &area, &otherArea))
                    << form.ClassName() << "." << control->Name() << " overlaps " << other->Name() << " by "
                    << common.right - common.left << "x" << common.bottom - common.top << " px";
            }
            placed.emplace_back(control, area);
        }
    }

    // The designer name of the window with the keyboard focus: "" for the form itself.
    std::string FocusName(ui::Form& form) {
        HWND focus = GetFocus();
        if (focus == backend.WindowOf(form)) return "";
        for (ui::Control* control : form.Controls()) {
            if (backend.WindowOf(*control) == focus) return control->Name();
        }
        return "(elsewhere)";
    }

    struct KeyOutcome {
        std::string focus;                     // where the focus was when the form opened
        std::optional<ui::ModalResult> closed;  // none when the form stayed open
    };

    // Shows `form` modally and gives its focused control a key as the keyboard does (posted
    // down and up, Alt held for a system key), then lets the queue turn three times: the key,
    // what it posts (Alt+F4's close command) and what that posts. A form still open is then
    // ended by the test.
    KeyOutcome PressKey(ui::Form& form, UINT key, bool alt = false) {
        KeyOutcome outcome;
        bool open = false;
        bool settled = false;
        std::function<void(int)> settle = [&](int rounds) {
            if (rounds > 0) {
                backend.Post([&settle, rounds] { settle(rounds - 1); });
                return;
            }
            open = form.Visible();
            if (open) form.SetModalResult(ui::ModalResult::Abort);
            settled = true;
        };
        backend.Post([&] {
            outcome.focus = FocusName(form);
            HWND target = GetFocus() != nullptr ? GetFocus() : backend.WindowOf(form);
            const LPARAM altBit = alt ? LPARAM{1} << 29 : 0;
            PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | altBit);
            PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, key, 1 | altBit | (LPARAM{3} << 30));
            settle(3);
        });
        const ui::ModalResult result = form.ShowModal();
        // A form the key closed leaves the rest of the turns to run here.
        while (!settled) backend.ProcessMessages();
        if (!open) outcome.closed = result;
        return outcome;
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
        ExpectNothingOverlaps(*form);
        SavePicture(backend.WindowOf(*form), std::string(entry.name) + "-" + std::to_string(GetParam()) + "-" +
                                                 std::to_string(SessionDpi()));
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

// A form opens with the keyboard focus on its default button (or first input), and Escape
// takes its Cancel, Close, Later, No or OK meaning; a form without one stays open.
TEST_P(FormReadback, EveryFormTakesTheFocusAndEscape) {
    for (const FormCase& entry : Forms()) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ui::Form> form = entry.make(backend, owner, system, GetParam());
        const KeyOutcome outcome = PressKey(*form, VK_ESCAPE);
        EXPECT_EQ(outcome.focus, entry.firstFocus);
        EXPECT_EQ(outcome.closed, entry.escape);
    }
}

// The web message form has no title bar: Enter, Escape and Alt+F4 all take its OK button, which
// is drawn white on dark blue (a system push button would show the theme's grey face).
TEST_P(FormReadback, WebMessageFormClosesFromTheKeyboardAndShowsItsColours) {
    for (const auto& [key, alt] : {std::pair{VK_RETURN, false}, std::pair{VK_ESCAPE, false}, std::pair{VK_F4, true}}) {
        SCOPED_TRACE(key);
        dialogs::TfrmVantorWebSilent form(backend, &owner);
        form.SetMessage("FW can NOT be updated due to wrong model");
        bool pressed = false;
        form.btnDone.OnClick = [&] {
            pressed = true;
            form.btnDoneClick();
        };
        EXPECT_TRUE(PressKey(form, key, alt).closed.has_value());
        EXPECT_TRUE(pressed);
    }
    dialogs::TfrmVantorWebSilent form(backend, &owner);
    form.Show();
    backend.ProcessMessages();
    HWND button = backend.WindowOf(form.btnDone);
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    UpdateWindow(button);
    HDC dc = GetDC(button);
    const COLORREF face = GetPixel(dc, ScaleToDpi(4, backend.DpiOf(form)), ScaleToDpi(4, backend.DpiOf(form)));
    ReleaseDC(button, dc);
    EXPECT_EQ(face, RGB(0, 0, 0x8B));  // dark blue
}

// A label shows an "&" of its text (no accelerator): its window takes the text as it is, and
// its size was measured for the "&".
TEST_P(FormReadback, AnAmpersandInALabelIsShown) {
    ui::Form form(backend, "TTest", "Test", &owner);
    ui::Label with(form, "with");
    ui::Label without(form, "without");
    with.SetCaption("Check Disc & Tray Status...");
    without.SetCaption("Check Disc  Tray Status...");
    form.Show();
    backend.ProcessMessages();
    EXPECT_NE(GetWindowLongPtrW(backend.WindowOf(with), GWL_STYLE) & SS_NOPREFIX, 0);
    EXPECT_GT(with.Width(), without.Width());
}

// A box whose text ends in drive lines padded for a fixed-pitch font shows them in one, below
// its message and clear of its buttons.
TEST_P(FormReadback, BoxShowsItsDriveLinesInAFixedPitchFont) {
    const std::string lines = " 1-0-0-0 E:  KALDORA DVD-RW KD-816S 1.05\n10-0-0-0 F:        ACME DVD 1234 1.00";
    const ui::MessageBoxRequest request{.text = "Unable to flash firmware.\n\n" + lines + "\n",
                                        .caption = "Error",
                                        .buttons = ui::MessageButtons::Ok,
                                        .icon = ui::MessageIcon::Error,
                                        .columnLines = 2};
    std::string message, columns, face;
    RECT listArea{}, okArea{};
    backend.Post([&] {
        HWND box = FindWindowW(L"#32770", L"Error");
        ASSERT_NE(box, nullptr);
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            const std::string text = WindowText(child);
            if (WindowClass(child) == "button" && text == "OK") okArea = ClientRectOf(child, box);
            if (WindowClass(child) != "static") continue;
            if (text.find("1-0-0-0") != std::string::npos) {
                columns = text;
                listArea = ClientRectOf(child, box);
                LOGFONTW font{};
                GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font, &font);
                face = os::win32::Narrow(font.lfFaceName);
            } else if (!text.empty()) {
                message = text;
            }
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(backend.ShowMessage(request), ui::MessageResult::Ok);
    EXPECT_EQ(message, "Unable to flash firmware.");
    EXPECT_EQ(columns, lines);
    EXPECT_EQ(face, "Courier New");
    EXPECT_LE(listArea.bottom, okArea.top);
    EXPECT_GT(listArea.bottom, listArea.top);
}

INSTANTIATE_TEST_SUITE_P(Languages, FormReadback, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(info.param == 0 ? "English" : info.param == 1 ? "TraditionalChinese" : "Japanese"); });

}  // namespace
