// The Win32 back-end's loops: the posted tasks, the timers, the application's message loop,
// the modal loops of forms and message boxes, and closing a window by its caption. The windows
// of the forms and controls are in form_windows.cpp.
#include "ui/win32/win32_backend.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "os/win32/utf.h"
#include "ui/timer.h"
#include "ui/win32/column_box.h"
#include "ui/win32/control_names.h"
#include "ui/win32/dpi.h"
#include "ui/win32/form_window.h"
#include "ui/win32/popup_window.h"

namespace ui::win32 {
namespace {

// Class of the message-only dispatcher window.
constexpr wchar_t kHelperClass[] = L"ZerfinDispatcher";

// The user data is null before the constructor stores `this` and after the destructor clears it.
// Messages in those gaps get the default handling.
LRESULT CALLBACK HelperProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (backend == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return backend->HelperMessage(hwnd, message, wParam, lParam);
}

UINT BoxStyle(const MessageBoxRequest& request) {
    UINT style = 0;
    switch (request.buttons) {
        case MessageButtons::Ok: style |= MB_OK; break;
        case MessageButtons::OkCancel: style |= MB_OKCANCEL; break;
        case MessageButtons::YesNo: style |= MB_YESNO; break;
        case MessageButtons::YesNoCancel: style |= MB_YESNOCANCEL; break;
        case MessageButtons::RetryCancel: style |= MB_RETRYCANCEL; break;
        case MessageButtons::AbortRetryIgnore: style |= MB_ABORTRETRYIGNORE; break;
    }
    switch (request.icon) {
        case StockIcon::None: break;
        case StockIcon::Information: style |= MB_ICONINFORMATION; break;
        case StockIcon::Warning: style |= MB_ICONWARNING; break;
        case StockIcon::Error: style |= MB_ICONERROR; break;
        case StockIcon::Question: style |= MB_ICONQUESTION; break;
    }
    // A topmost box is also brought to the foreground.
    if (request.topmost) style |= MB_TOPMOST | MB_SETFOREGROUND;
    return style;
}

// The top-level windows of this thread whose caption is `caption` and whose class is `className`.
struct CaptionSearch {
    std::wstring caption;
    // Compared against class names that GetClassNameW truncates to 63 characters.
    const wchar_t* className;
    std::vector<HWND> found;
};

// Always returns TRUE, so the enumeration visits every window of the thread. It skips hidden
// windows and other classes, and reads the caption into a buffer one wider than its length, then
// trims it to the count actually copied.
BOOL CALLBACK CollectByCaption(HWND hwnd, LPARAM data) noexcept {
    auto& search = *reinterpret_cast<CaptionSearch*>(data);
    if (!IsWindowVisible(hwnd)) return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (wcscmp(className, search.className) != 0) return TRUE;
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    if (text == search.caption) search.found.push_back(hwnd);
    return TRUE;
}

// The enabled, visible top-level windows of this thread other than `except`: a modal window
// disables them while it is open.
BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM data) noexcept {
    // The modal form's own window is removed from this list afterwards, in ShowModal.
    auto& list = *reinterpret_cast<std::vector<HWND>*>(data);
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list.push_back(hwnd);
    return TRUE;
}

}  // namespace

Win32Backend::Win32Backend(HINSTANCE instance) : instance_(instance), uiThread_(GetCurrentThreadId()) {
    // The DPI awareness is declared before any window exists.
    DeclareDpiAwareness();
    // The progress bar class must be registered before a progress control is created.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW helperClass{};
    helperClass.cbSize = sizeof(helperClass);
    helperClass.lpfnWndProc = HelperProcedure;
    helperClass.hInstance = instance_;
    helperClass.lpszClassName = kHelperClass;
    RegisterClassExW(&helperClass);
    // HWND_MESSAGE makes the window message-only: it is never shown, but it still receives posted
    // messages and timers.
    helper_ = CreateWindowExW(0, kHelperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr);
    if (helper_ == nullptr) throw std::runtime_error("the dispatcher window cannot be created");
    SetWindowLongPtrW(helper_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Backend::~Win32Backend() {
    // Destroying the popups first destroys their windows.
    popups_.clear();
    // The timers belong to the helper, so they are killed before it is destroyed.
    for (auto& [id, timer] : timers_) KillTimer(helper_, id);
    for (auto& window : forms_) {
        if (window->hwnd == nullptr) continue;
        // Clearing the user data keeps messages raised during DestroyWindow from reaching the form
        // procedure.
        SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, 0);
        ReleaseControlNames(window->hwnd);
        DestroyWindow(window->hwnd);
    }
    SetWindowLongPtrW(helper_, GWLP_USERDATA, 0);
    DestroyWindow(helper_);
    for (auto& [size, icon] : icons_) DestroyIcon(icon);
}

void Win32Backend::Post(Task task) {
    tasks_.Push(std::move(task));
    // Runs the queue from whichever loop dispatches the helper's messages next.
    PostMessageW(helper_, kRunTasksMessage, 0, 0);
}

bool Win32Backend::OnUiThread() const { return GetCurrentThreadId() == uiThread_; }

bool Win32Backend::UserCanAnswer() const {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    HWINSTA station = GetProcessWindowStation();
    // A station whose flags cannot be read is taken as the user's own.
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

LRESULT Win32Backend::HelperMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunTasksMessage:
            Guard([this] { tasks_.RunPending(); });
            return 0;
        case WM_TIMER: {
            // A WM_TIMER queued before TimerDestroyed finds no entry and is ignored.
            const auto it = timers_.find(static_cast<UINT_PTR>(wParam));
            if (it != timers_.end()) {
                Timer* timer = it->second;
                // Guard keeps an exception from Fire in pending_ for the dispatching loop.
                Guard([timer] { timer->Fire(); });
            }
            return 0;
        }
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void Win32Backend::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr failure = pending_;
    // Clearing pending_ before throwing keeps the same failure from being thrown again by an outer
    // loop.
    pending_ = nullptr;
    std::rethrow_exception(failure);
}

bool Win32Backend::Dispatch(MSG& message) {
    if (message.message == WM_QUIT) return false;
    // Messages for child controls are traced to their top-level window.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Tab, Enter and Escape move and press as in a dialog.
    if (root != nullptr && root != helper_) {
        for (const auto& window : forms_) {
            // Only windows of our forms get dialog keyboard handling. A message handled here is
            // not translated or dispatched again.
            if (window->hwnd == root && IsDialogMessageW(root, &message)) return true;
        }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void Win32Backend::ProcessMessages() {
    MSG message;
    // Drains what is queued without waiting. A WM_QUIT stops the drain and marks the back-end
    // terminated.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!Dispatch(message)) {
            terminated_ = true;
            break;
        }
        RethrowPending();
    }
    // Tasks run even when no message was queued, so work posted on this thread is not left
    // waiting.
    Guard([this] { tasks_.RunPending(); });
    RethrowPending();
}

void Win32Backend::Run() {
    while (!terminated_) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
        if (got <= 0) {
            terminated_ = true;
            break;
        }
        Dispatch(message);
        RethrowPending();
    }
}

void Win32Backend::Terminate() {
    terminated_ = true;
    // Wakes a loop waiting in GetMessage, so that it sees the flag.
    PostMessageW(helper_, kRunTasksMessage, 0, 0);
}

ModalResult Win32Backend::ShowModal(Form& form) {
    // Showing an already visible form modally is a programming error.
    if (form.Visible()) throw std::logic_error("ShowModal on a visible form " + form.ClassName());
    FormWindow& window = Realise(form);
    std::vector<HWND> disabled;
    EnumThreadWindows(uiThread_, CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    std::erase(disabled, window.hwnd);
    // Every other visible, enabled window of the thread is disabled while the modal form is open.
    for (HWND other : disabled) EnableWindow(other, FALSE);
    struct Restore {
        Win32Backend& backend;
        FormWindow& window;
        std::vector<HWND>& disabled;
        // Runs on a normal return and also when RethrowPending throws out of the loop. It
        // re-enables only windows that still exist. The model's hide notice goes through Guard,
        // because a destructor must not throw.
        ~Restore() {
            for (HWND other : disabled) {
                if (IsWindow(other)) EnableWindow(other, TRUE);
            }
            window.modalLoop = false;
            if (window.hwnd != nullptr) ShowWindow(window.hwnd, SW_HIDE);
            if (window.form->Visible()) backend.Guard([this] { window.form->BackendHidden(); });
        }
    } restore{*this, window, disabled};

    window.modalLoop = true;
    form.BackendShowing(true);
    ApplyForm(window);
    ShowWindow(window.hwnd, form.GetWindowState() == WindowState::Minimized ? SW_SHOWMINIMIZED : SW_SHOW);
    SetForegroundWindow(window.hwnd);
    FocusFirstControl(window);
    for (;;) {
        // The result is checked before waiting, so a result set by a handler ends the loop without
        // another message.
        if (form.GetModalResult() != ModalResult::None) {
            if (form.CloseModal()) break;
            continue;
        }
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The application is ending: the quit message stays for the outer loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            form.SetModalResult(ModalResult::Cancel);
            break;
        }
        Dispatch(message);
        RethrowPending();
    }
    const ModalResult result = form.GetModalResult();
    return result;
}

void Win32Backend::ShowModeless(Form& form) {
    if (form.Visible()) return;
    FormWindow& window = Realise(form);
    form.BackendShowing(false);
    ApplyForm(window);
    // A minimized modeless form is shown without activation, and unlike ShowModal it is not
    // brought to the foreground.
    ShowWindow(window.hwnd, form.GetWindowState() == WindowState::Minimized ? SW_SHOWMINNOACTIVE : SW_SHOW);
    FocusFirstControl(window);
}

void Win32Backend::HideForm(Form& form) {
    FormWindow* window = Find(form);
    // A form inside its modal loop is hidden by Restore in ShowModal when that loop ends, not
    // here.
    if (window == nullptr || !form.Visible() || window->modalLoop) return;
    ShowWindow(window->hwnd, SW_HIDE);
    form.BackendHidden();
}

HWND Win32Backend::OwnerWindowFor(const Form* owner) const {
    if (owner == nullptr) return nullptr;
    const FormWindow* window = Find(*owner);
    // A hidden or unrealised owner gives null, and ShowMessage then makes the box task-modal.
    if (window == nullptr || !IsWindowVisible(window->hwnd)) return nullptr;
    return window->hwnd;
}

MessageResult Win32Backend::ShowMessage(const MessageBoxRequest& request) {
    HWND owner = OwnerWindowFor(request.owner);
    UINT style = BoxStyle(request);
    // Without an owner the box still keeps the program's windows from input while it is open.
    if (owner == nullptr) style |= MB_TASKMODAL;
    const std::wstring text = os::win32::Widen(request.text);
    const std::wstring caption = os::win32::Widen(request.caption);
    const int answer = MessageBoxWithColumns(owner, text, request.columnLines, caption, style);
    // Tasks and timers run inside the box's own loop, so their failures are thrown here.
    RethrowPending();
    // A return of 0 means the box was closed without a button answer; CloseResultOf picks the
    // result from the button set.
    if (answer == 0) return CloseResultOf(request.buttons);
    return static_cast<MessageResult>(answer);
}

bool Win32Backend::CloseWindowByCaption(std::string_view caption) {
    // Forms are searched from the end of forms_; the first visible match is closed.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        Form& form = *(*it)->form;
        if (!form.Visible() || form.Caption() != caption) continue;
        // A modal form whose result is already set is on its way out and is skipped.
        if (form.Modal() && form.GetModalResult() != ModalResult::None) continue;
        form.Close();
        return true;
    }
    CaptionSearch search{os::win32::Widen(caption), L"#32770", {}};
    EnumThreadWindows(uiThread_, CollectByCaption, reinterpret_cast<LPARAM>(&search));
    // Every matching box is closed. WM_CLOSE is posted, so the boxes close later in their own
    // loops.
    for (HWND box : search.found) PostMessageW(box, WM_CLOSE, 0, 0);
    return !search.found.empty();
}

void Win32Backend::MakeTopmost(Form& form) {
    // Reapplying the whole form also applies its topmost setting.
    if (FormWindow* window = Find(form)) ApplyForm(*window);
}

void Win32Backend::TimerChanged(Timer& timer) {
    auto it = timerIds_.find(&timer);
    if (!timer.Running()) {
        // Stopping keeps the id in both maps, so a later start reuses it.
        if (it != timerIds_.end()) KillTimer(helper_, it->second);
        return;
    }
    if (it == timerIds_.end()) {
        // Ids count up from 1 and are never reused, so a late WM_TIMER cannot reach a newer timer.
        it = timerIds_.emplace(&timer, nextTimerId_++).first;
        timers_[it->second] = &timer;
    }
    // Setting a running timer again starts a new period.
    SetTimer(helper_, it->second, std::max<UINT>(timer.Interval(), USER_TIMER_MINIMUM), nullptr);
}

void Win32Backend::TimerDestroyed(Timer& timer) {
    const auto it = timerIds_.find(&timer);
    if (it == timerIds_.end()) return;
    KillTimer(helper_, it->second);
    timers_.erase(it->second);
    timerIds_.erase(it);
}

void Win32Backend::ShowPopup(PopupNotice& notice) {
    // There is one window per notice object, created on its first show and reused after that.
    auto& popup = popups_[&notice];
    if (!popup) popup = std::make_unique<PopupWindow>(instance_, fonts_);
    popup->Show(notice);
}

TextExtent Win32Backend::MeasureText(std::string_view text, const Font& font, int wrapWidth) {
    // The model's bounds are those of 96 DPI. A font at a higher DPI does not grow exactly in
    // proportion (its glyphs are fitted to whole pixels), so text that fits at 96 DPI can be cut
    // off at 144: the extent is the larger of the one at 96 DPI and the one at the screen's DPI
    // brought back to 96.
    const TextExtent design = MeasureTextAt(text, font, wrapWidth, kDesignDpi);
    const int dpi = SystemDpi();
    if (dpi == kDesignDpi) return design;
    const TextExtent scaled = MeasureTextAt(text, font, wrapWidth > 0 ? ScaleToDpi(wrapWidth, dpi) : 0, dpi);
    // Rounds up. At 144 DPI, a width of 301 gives (301*96+143)/144 = 201.
    const auto backTo96 = [dpi](int value) { return (value * kDesignDpi + dpi - 1) / dpi; };
    return {std::max(design.width, backTo96(scaled.width)), std::max(design.height, backTo96(scaled.height))};
}

TextExtent Win32Backend::MeasureTextAt(std::string_view text, const Font& font, int wrapWidth, int dpi) {
    // A memory DC is used only for measuring, and is deleted before returning.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, fonts_.Get(font, dpi));
    const std::wstring wide = os::win32::Widen(text);
    // A width of 0 means no wrapping: DT_CALCRECT grows the rectangle to the widest line.
    RECT area{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (wrapWidth > 0) format |= DT_WORDBREAK;
    if (wide.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // Empty text measures as zero wide and one line high.
        area.bottom = metrics.tmHeight;
    } else {
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return {static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top)};
}

}  // namespace ui::win32
