#pragma once
// The widget model in real windows. Each form becomes a top-level window of our own class the
// first time it is shown, each control a child window of the system's classes (STATIC, BUTTON,
// COMBOBOX, EDIT, msctls_progress32), and every later change of the model is applied to its
// window. Bounds and fonts of the model are those of 96 DPI; the windows are scaled by the DPI
// of the window they sit in.
//
// Posted tasks and timers run from a message-only window of ours, so they also run inside the
// system's own modal loops (message boxes). No exception leaves a window procedure: it is kept
// and thrown again by the loop that dispatched the message (Run, ShowModal, ShowMessage,
// ProcessMessages), where the program's own handlers see it as they do on the other back-ends.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/form.h"
#include "ui/win32/font_cache.h"

namespace ui::win32 {

class PopupWindow;

class Win32Backend final : public Backend {
public:
    explicit Win32Backend(HINSTANCE instance);
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    void Post(Task task) override;
    void ProcessMessages() override;
    bool OnUiThread() const override;

    TextExtent MeasureText(std::string_view text, const Font& font, int wrapWidth) override;

    ModalResult ShowModal(Form& form) override;
    void ShowModeless(Form& form) override;
    void HideForm(Form& form) override;
    MessageResult ShowMessage(const MessageBoxRequest& request) override;
    bool CloseWindowByCaption(std::string_view caption) override;
    void MakeTopmost(Form& form) override;
    void TimerChanged(Timer& timer) override;
    void TimerDestroyed(Timer& timer) override;
    void ShowPopup(PopupNotice& notice) override;
    void ControlChanged(Control& control, Property property) override;
    void FormChanged(Form& form) override;
    void ControlDestroyed(Control& control) override;
    void FormDestroyed(Form& form) override;

    // Windows reach a user when the process's window station is the visible, interactive one; a
    // service's (session 0, a deployment tool's account) shows its windows to nobody.
    bool UserCanAnswer() const override;

    void Run() override;
    void Terminate() override;
    bool Terminated() const override { return terminated_; }

    // The answer to WM_POWERBROADCAST arriving at a form's window; unset, the system's default.
    std::function<LRESULT(Form& form, std::uint32_t event)> powerBroadcast;

    // The windows of the model, for the program's entry point and the tests; null when the form
    // (or the control's form) has not been shown yet.
    HWND WindowOf(const Form& form) const;
    HWND WindowOf(const Control& control) const;
    // The DPI the form's window is laid out for (96 before it exists).
    int DpiOf(const Form& form) const;

    // Used by the window procedures.
    struct FormWindow;
    LRESULT FormMessage(FormWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HelperMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs `action`, keeping an exception for the dispatching loop instead of letting it out.
    template <typename Action>
    void Guard(Action&& action) noexcept {
        try {
            action();
        } catch (...) {
            if (!pending_) pending_ = std::current_exception();
        }
    }

private:
    TextExtent MeasureTextAt(std::string_view text, const Font& font, int wrapWidth, int dpi);
    FormWindow* Find(const Form& form) const;
    FormWindow& Realise(Form& form);
    void CreateControl(FormWindow& window, Control& control);
    void ApplyForm(FormWindow& window);
    void ApplyControl(FormWindow& window, Control& control, Property property);
    void ApplyControlBounds(FormWindow& window, Control& control);
    void ApplyAllControls(FormWindow& window);
    void DpiChanged(FormWindow& window, int dpi, const RECT* suggested);
    void SetIcons(FormWindow& window);
    // Presses the button Enter (or Escape) takes; false when the form has none.
    bool PressButton(FormWindow& window, bool cancel);
    bool Dispatch(MSG& message);
    void RethrowPending();
    HWND OwnerWindowFor(const Form* owner) const;

    HINSTANCE instance_;
    DWORD uiThread_;
    HWND helper_ = nullptr;  // message-only window: posted tasks and timers
    TaskQueue tasks_;
    std::exception_ptr pending_;
    bool terminated_ = false;
    FontCache fonts_;
    std::vector<std::unique_ptr<FormWindow>> forms_;
    std::map<const Timer*, UINT_PTR> timerIds_;
    std::map<UINT_PTR, Timer*> timers_;
    UINT_PTR nextTimerId_ = 1;
    std::map<const PopupNotice*, std::unique_ptr<PopupWindow>> popups_;
    BrushCache brushes_;
    std::map<int, HICON> icons_;  // the program's icon by size in pixels
};

}  // namespace ui::win32
