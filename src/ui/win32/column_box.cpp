/*
 * Shows a system message box whose last lines are redrawn as fixed-pitch columns.
 * MessageBoxWithColumns splits off the column lines, publishes them through the thread-local
 * pending pointer and hooks this thread's window procedures. It then calls MessageBoxW with only
 * the head text. When the box's dialog returns from WM_INITDIALOG, the hook calls AddColumns once;
 * this makes the font, measures the columns, moves the lower controls, adds a static control and
 * grows the box. After the box returns, the hook is removed and the font deleted.
 */
#include "ui/win32/column_box.h"

#include <algorithm>

namespace ui::win32 {
namespace {

constexpr int kMessageTextId = 0xFFFF;  // the message text of a system message box
constexpr int kColumnsId = 0xFFFE;

// The box being opened on this thread and what it is to show.
struct Pending {
    // Needed by CallNextHookEx on every hooked call.
    HHOOK hook = nullptr;
    const std::wstring* columns = nullptr;
    // Created by AddColumns and deleted by MessageBoxWithColumns only after the box is gone, since
    // the static control draws with it.
    HFONT font = nullptr;
    // Limits the columns to the first dialog that initialises.
    bool done = false;
};
// Non-null only while a columned box is open on this thread.
thread_local Pending* pending = nullptr;

RECT ChildRect(HWND child, HWND parent) {
    RECT area{};
    GetWindowRect(child, &area);
    // Converts both corners from screen coordinates to the parent's client coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Adds the columns below the box's text, in a fixed-pitch font as high as the box's, and grows
// the box by their size; the buttons move down (and stay centred).
void AddColumns(HWND box, Pending& state) {
    HWND message = GetDlgItem(box, kMessageTextId);
    if (message == nullptr) return;
    LOGFONTW face{};
    auto boxFont = reinterpret_cast<HFONT>(SendMessageW(message, WM_GETFONT, 0, 0));
    // Keeps the height and charset of the box's font, or of the default GUI font, but swaps the
    // face for Courier New.
    if (boxFont == nullptr || GetObjectW(boxFont, sizeof face, &face) == 0) {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    }
    lstrcpynW(face.lfFaceName, L"Courier New", LF_FACESIZE);
    face.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    face.lfWeight = FW_NORMAL;
    state.font = CreateFontIndirectW(&face);

    HDC dc = GetDC(message);
    HGDIOBJ old = SelectObject(dc, state.font);
    RECT size{0, 0, 0, 0};
    // With DT_CALCRECT nothing is drawn; size receives the width and height of the columns,
    // starting from 0,0.
    DrawTextW(dc, state.columns->c_str(), static_cast<int>(state.columns->size()), &size,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(message, dc);

    RECT client{};
    GetClientRect(box, &client);
    const RECT text = ChildRect(message, box);
    const int gap = metrics.tmHeight / 2;
    const int growDown = gap + size.bottom;
    // How much the client area must widen for the columns to keep the text's right margin.
    // Example: client right 300, text from 50 to 250 and columns 260 wide give 50 + 260 + 50 - 300
    // = 60.
    const int growRight = std::max(0, static_cast<int>(text.left + size.right + (client.right - text.right) - client.right));
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT area = ChildRect(child, box);
        // Controls reaching above the text's bottom, including the text itself, stay put. Those
        // below move down, and right by half the widening, so they stay centred in the wider box.
        if (area.top < text.bottom) continue;
        SetWindowPos(child, nullptr, area.left + growRight / 2, area.top + growDown, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND columns = CreateWindowExW(0, L"STATIC", state.columns->c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   text.left, text.bottom + gap, size.right, size.bottom, box,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kColumnsId)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(box, GWLP_HINSTANCE)), nullptr);
    if (columns != nullptr) SendMessageW(columns, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    RECT frame{};
    GetWindowRect(box, &frame);
    // The box widens by growRight and grows by growDown, shifting left and up by half of each so
    // that its centre stays where it was.
    SetWindowPos(box, nullptr, frame.left - growRight / 2, frame.top - growDown / 2, frame.right - frame.left + growRight,
                 frame.bottom - frame.top + growDown, SWP_NOZORDER | SWP_NOACTIVATE);
}

// After the box has laid itself out (its WM_INITDIALOG), before it is shown.
LRESULT CALLBACK OnBoxEvent(int code, WPARAM wParam, LPARAM lParam) noexcept {
    Pending* state = pending;
    // Without a pending box there is no hook handle to pass the call on with.
    if (state == nullptr) return 0;
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_INITDIALOG && !state->done) {
        wchar_t className[16] = {};
        GetClassNameW(call->hwnd, className, 16);
        // #32770 is the system dialog class, which the message box belongs to.
        if (wcscmp(className, L"#32770") == 0) {
            state->done = true;
            AddColumns(call->hwnd, *state);
        }
    }
    return CallNextHookEx(state->hook, code, wParam, lParam);
}

}  // namespace

int MessageBoxWithColumns(HWND owner, const std::wstring& text, int columnLines, const std::wstring& caption,
                          UINT style) {
    // The columns: the last lines, without the text's final line break.
    std::size_t end = text.size();
    // Example with two column lines: "Head\nA\nB\n" drops its final break (end 8). The two
    // searches find breaks at 6 and 4, so the head is "Head" and the columns are "A\nB". Too few
    // lines leaves npos and a plain box.
    if (end > 0 && text[end - 1] == L'\n') --end;
    std::size_t split = end;
    for (int line = 0; line < columnLines && split != std::wstring::npos && split > 0; ++line) {
        split = text.rfind(L'\n', split - 1);
    }
    // The plain box is also used when no columns are asked for, or when a columned box is already
    // open on this thread.
    if (columnLines <= 0 || split == std::wstring::npos || pending != nullptr) {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
    }
    std::wstring head = text.substr(0, split);
    while (!head.empty() && head.back() == L'\n') head.pop_back();
    const std::wstring columns = text.substr(split + 1, end - split - 1);
    Pending state;
    state.columns = &columns;
    state.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, OnBoxEvent, nullptr, GetCurrentThreadId());
    // Without the hook the whole text goes into a plain box.
    if (state.hook == nullptr) return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
    pending = &state;
    const int answer = MessageBoxW(owner, head.c_str(), caption.c_str(), style);
    // Cleared and unhooked only after the box has returned; the font is deleted last, once no
    // window uses it.
    pending = nullptr;
    UnhookWindowsHookEx(state.hook);
    if (state.font != nullptr) DeleteObject(state.font);
    return answer;
}

}  // namespace ui::win32
