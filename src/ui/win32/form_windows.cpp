// The windows of the forms and their controls: made when a form is first shown, kept in step
// with every change of the model afterwards, scaled by the DPI of the form's window, and the
// form's window procedure that turns clicks, selections and closes into the model's events.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "os/win32/utf.h"
#include "ui/win32/control_names.h"
#include "ui/win32/dpi.h"
#include "ui/win32/form_window.h"
#include "ui/win32/win32_backend.h"

namespace ui::win32 {
namespace {

// A child's ID is this base plus the number of controls already mapped for its form, so a form's
// first control gets 1000 and a fourth gets 1003.
constexpr int kFirstControlId = 1000;

// Finds the FormWindow stored in GWLP_USERDATA. Messages that arrive before Realise stores that
// pointer, including those sent during CreateWindowExW, or after FormDestroyed clears it, get the
// default processing.
LRESULT CALLBACK FormProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* window = reinterpret_cast<Win32Backend::FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr || window->backend == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return window->backend->FormMessage(*window, message, wParam, lParam);
}

// Runs on every Realise. The class icon is the program's icon resource 1, or the system's
// application icon when the program has none.
void RegisterFormClass(HINSTANCE instance) {
    WNDCLASSEXW formClass{};
    formClass.cbSize = sizeof(formClass);
    formClass.lpfnWndProc = FormProcedure;
    formClass.hInstance = instance;
    formClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (formClass.hIcon == nullptr) formClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    formClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    formClass.hbrBackground = nullptr;  // WM_ERASEBKGND paints the form's colour
    formClass.lpszClassName = kFormClass;
    RegisterClassExW(&formClass);  // fails harmlessly when already registered
}

struct FormStyles {
    DWORD style = 0;
    DWORD exStyle = 0;
};

// Turns the form's border style and border icons into window styles. Minimize and maximize boxes
// need the system menu, and dialog and tool-window borders never get them. WS_EX_CONTROLPARENT
// lets dialog keyboard navigation reach the controls. For example, Sizeable with the system menu
// and minimize icons gives WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX.
FormStyles StylesOf(const Form& form) {
    // No WS_CLIPCHILDREN: bevels and containers paint only their frames, and the form's own
    // background shows inside them.
    FormStyles styles{0, WS_EX_CONTROLPARENT};
    const std::uint8_t icons = form.BorderIcons();
    const bool systemMenu = (icons & kSystemMenu) != 0;
    DWORD boxes = 0;
    if (systemMenu) boxes |= WS_SYSMENU;
    if (systemMenu && (icons & kMinimize) != 0) boxes |= WS_MINIMIZEBOX;
    if (systemMenu && (icons & kMaximize) != 0) boxes |= WS_MAXIMIZEBOX;
    switch (form.GetBorderStyle()) {
        case BorderStyle::None: styles.style |= WS_POPUP; break;
        case BorderStyle::Single: styles.style |= WS_CAPTION | boxes; break;
        case BorderStyle::Sizeable: styles.style |= WS_CAPTION | WS_THICKFRAME | boxes; break;
        case BorderStyle::Dialog:
            styles.style |= WS_CAPTION | (systemMenu ? WS_SYSMENU : 0u);
            styles.exStyle |= WS_EX_DLGMODALFRAME;
            break;
        case BorderStyle::ToolWindow:
            styles.style |= WS_CAPTION | (systemMenu ? WS_SYSMENU : 0u);
            styles.exStyle |= WS_EX_TOOLWINDOW;
            break;
        case BorderStyle::SizeToolWindow:
            styles.style |= WS_CAPTION | WS_THICKFRAME | (systemMenu ? WS_SYSMENU : 0u);
            styles.exStyle |= WS_EX_TOOLWINDOW;
            break;
    }
    // Either the form's Topmost flag or the StayOnTop form style makes the window topmost.
    if (form.Topmost() || form.Style() == FormStyle::StayOnTop) styles.exStyle |= WS_EX_TOPMOST;
    return styles;
}

// The window class and styles a control is made with. A container is moved to the bottom of the
// z-order, so the controls placed on it paint above it.
struct ControlKind {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
    bool container;
};

// A button with a face colour of its own is drawn here: the system's push button keeps its
// theme's face whatever WM_CTLCOLORBTN answers.
bool OwnerDrawn(const Button& button) { return button.GetColor() != kButtonFace; }

// Chooses the class by the control's dynamic type, testing the types in this order. A type that
// matches none of the tests becomes a plain STATIC. These styles are fixed when the window is
// made, which is why a Style change makes the window again.
ControlKind KindOf(Control& control) {
    if (auto* label = dynamic_cast<Label*>(&control)) {
        DWORD style = SS_NOTIFY | SS_NOPREFIX;
        switch (label->GetAlignment()) {
            // Only a left-aligned label can have word wrapping turned off.
            case Alignment::Left: style |= label->WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP; break;
            case Alignment::Right: style |= SS_RIGHT; break;
            case Alignment::Center: style |= SS_CENTER; break;
        }
        return {L"STATIC", style, 0, false};
    }
    if (auto* button = dynamic_cast<Button*>(&control)) {
        // An owner-drawn button gets neither the default-button nor the flat style, because
        // DrawOwnButton draws its border and the flat look itself.
        if (OwnerDrawn(*button)) return {L"BUTTON", static_cast<DWORD>(BS_OWNERDRAW | WS_TABSTOP), 0, false};
        return {L"BUTTON", static_cast<DWORD>((button->Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP |
                                              (button->Flat() ? BS_FLAT : 0)),
                0, false};
    }
    if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
        // A drop-down list only lets the user pick items. The editable kind scrolls its text field
        // sideways as the user types past its width.
        const DWORD kind = combo->Style() == ComboStyle::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL;
        return {L"COMBOBOX", kind | WS_VSCROLL | WS_TABSTOP, 0, false};
    }
    if (auto* bar = dynamic_cast<ProgressBar*>(&control)) {
        return {PROGRESS_CLASSW, static_cast<DWORD>(bar->Smooth() ? PBS_SMOOTH : 0), 0, false};
    }
    if (auto* memo = dynamic_cast<Memo*>(&control)) {
        DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;
        if (memo->ReadOnly()) style |= ES_READONLY;
        const ScrollBars bars = memo->GetScrollBars();
        if (bars == ScrollBars::Vertical || bars == ScrollBars::Both) style |= WS_VSCROLL;
        // In a multiline edit, ES_AUTOHSCROLL scrolls long lines sideways instead of wrapping
        // them.
        if (bars == ScrollBars::Horizontal || bars == ScrollBars::Both) style |= WS_HSCROLL | ES_AUTOHSCROLL;
        return {L"EDIT", style, WS_EX_CLIENTEDGE, false};
    }
    // An image shows an icon centred in its rectangle.
    if (dynamic_cast<Image*>(&control) != nullptr) return {L"STATIC", SS_ICON | SS_CENTERIMAGE, 0, false};
    if (auto* bevel = dynamic_cast<Bevel*>(&control)) {
        // The TopLine and BottomLine shapes become one etched horizontal line, and every other
        // shape becomes an etched frame.
        const bool line = bevel->Shape() == BevelShape::TopLine || bevel->Shape() == BevelShape::BottomLine;
        return {L"STATIC", static_cast<DWORD>(line ? SS_ETCHEDHORZ : SS_ETCHEDFRAME), WS_EX_TRANSPARENT, true};
    }
    if (auto* panel = dynamic_cast<Panel*>(&control)) {
        // A panel's caption is centred both ways, and Beveled adds a static edge.
        return {L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, panel->Beveled() ? WS_EX_STATICEDGE : 0u, true};
    }
    if (dynamic_cast<GroupBox*>(&control) != nullptr) return {L"BUTTON", BS_GROUPBOX, WS_EX_TRANSPARENT, true};
    return {L"STATIC", 0, 0, false};
}

// Controls of a container sit on the form beside it (as in a dialog), at the container's origin.
POINT OriginOf(const Control& control) {
    // Adds the offset of every ancestor. A control at (8, 8) in a group box at (20, 40), on a
    // panel at (0, 100), lands at (28, 148) on the form, in design units before DPI scaling.
    POINT origin{control.Left(), control.Top()};
    for (const Control* parent = control.Parent(); parent != nullptr; parent = parent->Parent()) {
        origin.x += parent->Left();
        origin.y += parent->Top();
    }
    return origin;
}

// Gives the system icon ID to load with a null instance. None, and any value the switch does not
// list, give null, which clears the image's icon.
LPCWSTR IconOf(StockIcon icon) {
    switch (icon) {
        case StockIcon::None: return nullptr;
        case StockIcon::Information: return reinterpret_cast<LPCWSTR>(IDI_INFORMATION);
        case StockIcon::Warning: return reinterpret_cast<LPCWSTR>(IDI_WARNING);
        case StockIcon::Error: return reinterpret_cast<LPCWSTR>(IDI_ERROR);
        case StockIcon::Question: return reinterpret_cast<LPCWSTR>(IDI_QUESTION);
    }
    return nullptr;
}

}  // namespace

// A linear search over the realised forms. It returns null for a form whose window was never made
// or has been destroyed.
Win32Backend::FormWindow* Win32Backend::Find(const Form& form) const {
    for (const auto& window : forms_) {
        if (window->form == &form) return window.get();
    }
    return nullptr;
}

HWND Win32Backend::WindowOf(const Form& form) const {
    const FormWindow* window = Find(form);
    return window != nullptr ? window->hwnd : nullptr;
}

// Null when the control's form has no window, or when the control's own window was never made or
// has been destroyed.
HWND Win32Backend::WindowOf(const Control& control) const {
    const FormWindow* window = Find(control.OwnerForm());
    if (window == nullptr) return nullptr;
    const auto it = window->controls.find(&control);
    return it != window->controls.end() ? it->second : nullptr;
}

// A form without a window reports the design DPI, so scaling through it leaves values unchanged.
int Win32Backend::DpiOf(const Form& form) const {
    const FormWindow* window = Find(form);
    return window != nullptr ? window->dpi : kDesignDpi;
}



// Makes the form's window on the first call and returns the existing one after that. The user-data
// pointer is stored before anything relies on FormProcedure reaching the FormWindow. The DPI is
// read from the new window before the icons and controls are sized. ApplyForm runs last to set the
// real frame, size and position, because CreateWindowExW got the unscaled model size.
Win32Backend::FormWindow& Win32Backend::Realise(Form& form) {
    if (FormWindow* existing = Find(form)) return *existing;
    RegisterFormClass(instance_);
    auto window = std::make_unique<FormWindow>();
    window->backend = this;
    window->form = &form;
    const FormStyles styles = StylesOf(form);
    const std::wstring caption = os::win32::Widen(form.Caption());
    // The owner's window has to exist already for the new window to be owned by it.
    HWND owner = form.Owner() != nullptr ? WindowOf(*form.Owner()) : nullptr;
    window->hwnd = CreateWindowExW(styles.exStyle, kFormClass, caption.c_str(), styles.style, CW_USEDEFAULT,
                                   CW_USEDEFAULT, form.Width(), form.Height(), owner, nullptr, instance_, nullptr);
    // A failed creation throws before the FormWindow is stored, so forms_ never holds an entry
    // without a window.
    if (window->hwnd == nullptr) throw std::runtime_error("the window of " + form.ClassName() + " cannot be created");
    SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    window->dpi = WindowDpi(window->hwnd);
    FormWindow& made = *window;
    forms_.push_back(std::move(window));
    SetIcons(made);
    for (Control* control : form.Controls()) CreateControl(made, *control);
    ApplyForm(made);
    return made;
}

// Makes the child window with zero size, then applies its content and finally its bounds, enabled
// state and visibility. If the window cannot be made, the control is skipped silently. It then has
// no map entry, and ApplyControl ignores it.
void Win32Backend::CreateControl(FormWindow& window, Control& control) {
    const ControlKind kind = KindOf(control);
    const std::wstring caption = os::win32::Widen(control.Caption());
    const auto id = static_cast<INT_PTR>(kFirstControlId + static_cast<int>(window.controls.size()));
    HWND hwnd = CreateWindowExW(kind.exStyle, kind.className, caption.c_str(), WS_CHILD | kind.style, 0, 0, 0, 0,
                                window.hwnd, reinterpret_cast<HMENU>(id), instance_, nullptr);
    if (hwnd == nullptr) return;
    // Containers paint below the controls placed on them.
    if (kind.container) SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Both maps are kept in step. byWindow turns the child window named in a notification back
    // into its control.
    window.controls[&control] = hwnd;
    window.byWindow[hwnd] = &control;
    TagControlName(hwnd, control.Name());
    // The caption needs no step here because CreateWindowExW already set it. Bounds follow Picture
    // because an icon control resizes itself, and Visible comes last, once content and place are
    // set.
    for (Property property : {Property::Font, Property::Items, Property::ItemIndex, Property::Progress,
                              Property::Lines, Property::Picture, Property::Bounds, Property::Enabled,
                              Property::Visible}) {
        ApplyControl(window, control, property);
    }
}

// Scales the control's form-relative origin and its size from design units to the window's DPI. At
// 144 DPI, a control at (10, 20) sized 100 by 20 is placed at (15, 30) and sized 150 by 30.
void Win32Backend::ApplyControlBounds(FormWindow& window, Control& control) {
    // Callers check that the control has a window first, because operator[] would otherwise insert
    // a null entry.
    HWND hwnd = window.controls[&control];
    const POINT origin = OriginOf(control);
    const int dpi = window.dpi;
    const int left = ScaleToDpi(origin.x, dpi);
    const int top = ScaleToDpi(origin.y, dpi);
    const int width = ScaleToDpi(control.Width(), dpi);
    const int height = ScaleToDpi(control.Height(), dpi);
    if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
        // The window's height is that of the open list; the closed box takes the model's height,
        // its selection field that less the box's own border.
        const int lines = std::clamp(static_cast<int>(combo->Items().size()), 4, 12);
        // At 96 DPI, a box 21 pixels high with 6 items gets a window 21 + 16 × 6 = 117 pixels
        // high.
        const int listHeight = height + ScaleToDpi(16, dpi) * lines;
        SetWindowPos(hwnd, nullptr, left, top, width, listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT closed{};
        GetWindowRect(hwnd, &closed);
        // With -1, CB_GETITEMHEIGHT gives the height of the selection field. The closed box's
        // window height minus that field is its border. For example, a closed height of 23 with a
        // field of 17 gives a border of 6, and a model height of 25 then sets the field to 19.
        const int field = static_cast<int>(SendMessageW(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        const int border = std::max(0, static_cast<int>(closed.bottom - closed.top) - field);
        // Nothing is changed when the model height does not exceed the border, or when the field
        // already has the right height.
        if (height > border && field != height - border) {
            SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - border);
        }
        return;
    }
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// After a DPI change, each control that has a window gets the font and the bounds for the new DPI.
void Win32Backend::ApplyAllControls(FormWindow& window) {
    for (Control* control : window.form->Controls()) {
        if (!window.controls.contains(control)) continue;
        ApplyControl(window, *control, Property::Font);
        ApplyControlBounds(window, *control);
    }
}

// Pushes one changed property of the model to the control's window. A control without a window is
// ignored.
void Win32Backend::ApplyControl(FormWindow& window, Control& control, Property property) {
    const auto found = window.controls.find(&control);
    if (found == window.controls.end()) return;
    HWND hwnd = found->second;
    switch (property) {
        case Property::Caption:
            // A combo box shows its Items and a memo its Lines, so the caption is never written
            // into their windows.
            if (dynamic_cast<ComboBox*>(&control) == nullptr && dynamic_cast<Memo*>(&control) == nullptr) {
                SetWindowTextW(hwnd, os::win32::Widen(control.Caption()).c_str());
            }
            break;
        case Property::Visible:
            // A container's visibility decides its controls' too.
            for (Control* other : window.form->Controls()) {
                const auto it = window.controls.find(other);
                if (it != window.controls.end()) ShowWindow(it->second, other->Showing() ? SW_SHOWNA : SW_HIDE);
            }
            break;
        case Property::Enabled: EnableWindow(hwnd, control.Enabled() ? TRUE : FALSE); break;
        case Property::Bounds:
            ApplyControlBounds(window, control);
            // Controls on a container move with it, because their positions include its origin.
            // The recursion also reaches nested containers.
            for (Control* other : window.form->Controls()) {
                if (other->Parent() == &control) ApplyControl(window, *other, Property::Bounds);
            }
            break;
        case Property::Font:
            // The font handle belongs to fonts_ and lives as long as the back-end. TRUE makes the
            // control redraw in the new font.
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(control.GetFont(), window.dpi)),
                         TRUE);
            break;
        case Property::Color:
            // Changing a button between the button face colour and any other colour changes
            // whether it is owner-drawn, and only a new window can change that, through the Style
            // case. Any other colour change just repaints, and the colour is picked up through
            // WM_CTLCOLOR* or WM_DRAWITEM.
            if (auto* button = dynamic_cast<Button*>(&control);
                button != nullptr && OwnerDrawn(*button) != ((GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW)) {
                ApplyControl(window, control, Property::Style);  // drawn here from now on, or by the system again
                break;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case Property::Cursor: InvalidateRect(hwnd, nullptr, TRUE); break;
        case Property::Hint: break;
        case Property::Items:
            if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
                // The list is refilled in full, and the selection is set again because
                // CB_RESETCONTENT clears it. An index of -1 leaves no item selected.
                SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
                for (const std::string& item : combo->Items()) {
                    SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(os::win32::Widen(item).c_str()));
                }
                SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
            }
            break;
        case Property::ItemIndex:
            if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
                SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
            }
            break;
        case Property::Progress:
            if (auto* bar = dynamic_cast<ProgressBar*>(&control)) {
                // The range is set before the position, so the position is taken within the new
                // range.
                SendMessageW(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(bar->Min()), static_cast<LPARAM>(bar->Max()));
                SendMessageW(hwnd, PBM_SETSTEP, static_cast<WPARAM>(bar->Step()), 0);
                SendMessageW(hwnd, PBM_SETPOS, static_cast<WPARAM>(bar->Position()), 0);
            }
            break;
        case Property::Lines:
            if (auto* memo = dynamic_cast<Memo*>(&control)) SetWindowTextW(hwnd, os::win32::Widen(memo->Text()).c_str());
            break;
        case Property::Picture:
            if (auto* image = dynamic_cast<Image*>(&control)) {
                // A stock icon is loaded from the system. Any non-empty picture name loads the
                // program's icon resource 1. With neither, the icon is null and the image is
                // cleared.
                HICON icon = image->Icon() != StockIcon::None ? LoadIconW(nullptr, IconOf(image->Icon()))
                             : !image->PictureName().empty() ? LoadIconW(instance_, MAKEINTRESOURCEW(1))
                                                             : nullptr;
                SendMessageW(hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
                ApplyControlBounds(window, control);  // an icon control sizes itself to its icon
            }
            break;
        case Property::Style: {
            // The class styles are fixed at creation: the control's window is made again.
            if (window.focus == hwnd) window.focus = nullptr;
            window.byWindow.erase(hwnd);
            window.controls.erase(found);
            ReleaseControlName(hwnd);
            DestroyWindow(hwnd);
            CreateControl(window, control);
            break;
        }
    }
}

// Brings the top-level window in line with the form: caption, styles, system menu, frame size,
// position, z-order and window state. The style is rebuilt from the model but keeps the visible,
// minimised, maximised and disabled bits, which StylesOf does not produce.
void Win32Backend::ApplyForm(FormWindow& window) {
    Form& form = *window.form;
    HWND hwnd = window.hwnd;
    SetWindowTextW(hwnd, os::win32::Widen(form.Caption()).c_str());
    const FormStyles styles = StylesOf(form);
    const auto current = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD kept = current & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(styles.style | kept));
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(styles.exStyle));
    // closeItemRemoved makes the removal happen only once, so a later call cannot delete two more
    // items.
    if (!form.CloseInSystemMenu() && !window.closeItemRemoved) {
        // The separator and "Close" are the system menu's last two items.
        if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
            const int count = GetMenuItemCount(menu);
            if (count >= 2) {
                DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
                DeleteMenu(menu, static_cast<UINT>(count - 2), MF_BYPOSITION);
                window.closeItemRemoved = true;
            }
        }
    }

    // The window size is the scaled client size plus the frame for these styles at this DPI. A 400
    // by 300 client at 120 DPI becomes 500 by 375 before the frame is added.
    RECT frame{0, 0, ScaleToDpi(form.ClientWidth(), window.dpi), ScaleToDpi(form.ClientHeight(), window.dpi)};
    AdjustWindowRectForDpi(frame, styles.style, styles.exStyle, window.dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = ScaleToDpi(form.Left(), window.dpi);
    int top = ScaleToDpi(form.Top(), window.dpi);
    RECT area{};
    // The work area leaves out the taskbar. The window is centred in it unless an owner's
    // rectangle replaces it.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    switch (form.Position()) {
        case FormPosition::Designed:
        case FormPosition::DefaultPosition: break;
        case FormPosition::OwnerFormCenter:
        case FormPosition::MainFormCenter:
            // Both owner-centred and main-form-centred positions use the form's Owner. When no
            // owner window is found, or the owner is minimised, the form is centred in the work
            // area instead.
            if (form.Owner() != nullptr) {
                if (HWND owner = OwnerWindowFor(form.Owner()); owner != nullptr && !IsIconic(owner)) {
                    GetWindowRect(owner, &area);
                }
            }
            [[fallthrough]];
        case FormPosition::ScreenCenter:
            // For example, a 1920 by 1040 work area at the origin and a 500 by 400 window give a
            // left of 710 and a top of 320.
            left = area.left + ((area.right - area.left) - width) / 2;
            top = area.top + ((area.bottom - area.top) - height) / 2;
            break;
    }
    const bool topmost = (styles.exStyle & WS_EX_TOPMOST) != 0;
    // SWP_FRAMECHANGED makes the new styles take effect. A window that is not topmost keeps its
    // place in the z-order.
    UINT flags = SWP_NOACTIVATE | SWP_FRAMECHANGED;
    if (!topmost) flags |= SWP_NOZORDER;
    // A minimised or maximised window keeps its restored size and position, and only its topmost
    // state is applied.
    if (!IsIconic(hwnd) && !IsZoomed(hwnd)) {
        SetWindowPos(hwnd, topmost ? HWND_TOPMOST : nullptr, left, top, width, height, flags);
    } else if (topmost) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The window state is applied only to a visible window, and only when it differs from the
    // window's current state.
    if (IsWindowVisible(hwnd)) {
        switch (form.GetWindowState()) {
            case WindowState::Minimized:
                if (!IsIconic(hwnd)) ShowWindow(hwnd, SW_MINIMIZE);
                break;
            case WindowState::Maximized:
                if (!IsZoomed(hwnd)) ShowWindow(hwnd, SW_MAXIMIZE);
                break;
            case WindowState::Normal:
                if (IsIconic(hwnd) || IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
                break;
        }
    }
    // The whole window is invalidated with erasing, so the form's colour is filled in again.
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The window's own icons, at the sizes of its DPI, from the program's icon: the title bar and
// the task switcher show them (and other programs can ask the window for them).
void Win32Backend::SetIcons(FormWindow& window) {
    // The small and big icons use 16 and 32 design pixels, which become 24 and 48 at 144 DPI. Each
    // size is loaded once into icons_ and shared by every form at that DPI.
    for (const auto& [kind, design] : {std::pair{ICON_SMALL, 16}, std::pair{ICON_BIG, 32}}) {
        const int size = ScaleToDpi(design, window.dpi);
        HICON& icon = icons_[size];
        if (icon == nullptr) {
            icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            // The shared icon at the system's size, when no image of this size can be made.
            if (icon == nullptr) icon = CopyIcon(LoadIconW(instance_, MAKEINTRESOURCEW(1)));
        }
        if (icon != nullptr) SendMessageW(window.hwnd, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
    }
}

// The new DPI is stored first, because the icons, controls and frame all scale by window.dpi. The
// window then takes the system's suggested rectangle, and ApplyForm sets the size and position
// again from the model at the new DPI.
void Win32Backend::DpiChanged(FormWindow& window, int dpi, const RECT* suggested) {
    window.dpi = dpi;
    SetIcons(window);
    ApplyAllControls(window);
    if (suggested != nullptr) {
        SetWindowPos(window.hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ApplyForm(window);
}

// A control of a shown form that has no window yet gets one, made with all its properties instead
// of just the one change. Controls of forms without a window are ignored.
void Win32Backend::ControlChanged(Control& control, Property property) {
    FormWindow* window = Find(control.OwnerForm());
    if (window == nullptr) return;
    if (!window->controls.contains(&control)) {
        CreateControl(*window, control);
        return;
    }
    ApplyControl(*window, control, property);
}

void Win32Backend::FormChanged(Form& form) {
    if (FormWindow* window = Find(form)) ApplyForm(*window);
}

// Drops the saved focus, the byWindow entry and the registered name before destroying the window,
// the same steps the Style case takes.
void Win32Backend::ControlDestroyed(Control& control) {
    FormWindow* window = Find(control.OwnerForm());
    if (window == nullptr) return;
    const auto it = window->controls.find(&control);
    if (it == window->controls.end()) return;
    if (window->focus == it->second) window->focus = nullptr;
    window->byWindow.erase(it->second);
    ReleaseControlName(it->second);
    DestroyWindow(it->second);
    window->controls.erase(it);
}

// The user-data pointer is cleared first, so messages sent while the window is being destroyed go
// to DefWindowProcW instead of the FormWindow freed by the erase.
void Win32Backend::FormDestroyed(Form& form) {
    const auto it = std::find_if(forms_.begin(), forms_.end(), [&form](const auto& w) { return w->form == &form; });
    if (it == forms_.end()) return;
    HWND hwnd = (*it)->hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    forms_.erase(it);
    ReleaseControlNames(hwnd);
    DestroyWindow(hwnd);
}

// Turns window messages into model events, each call into the model wrapped in Guard. Messages
// handled here return directly; the others reach DefWindowProcW at the end.
LRESULT Win32Backend::FormMessage(FormWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
    Form& form = *window.form;
    HWND hwnd = window.hwnd;
    switch (message) {
        case WM_COMMAND: {
            auto child = reinterpret_cast<HWND>(lParam);
            const int code = HIWORD(wParam);
            const int id = LOWORD(wParam);
            // A null lParam with a notification code of 0 or 1 is a menu or accelerator command
            // rather than a control's notification.
            if (child == nullptr && code <= 1) {
                // Enter and Escape from the dialog keys: the default and the cancel button.
                if (id == IDCANCEL || id == IDOK) PressButton(window, id == IDCANCEL);
                return 0;
            }
            const auto found = window.byWindow.find(child);
            if (found == window.byWindow.end()) return 0;
            Control* control = found->second;
            if (auto* button = dynamic_cast<Button*>(control); button != nullptr && code == BN_CLICKED) {
                Guard([button] { button->Click(); });
            } else if (auto* combo = dynamic_cast<ComboBox*>(control); combo != nullptr && code == CBN_SELCHANGE) {
                // The selection is read before the guarded call, so the model gets the index the
                // user chose, or -1 when nothing is selected.
                const auto index = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
                Guard([combo, index] { combo->SelectByUser(index); });
            }
            return 0;
        }
        case DM_GETDEFID:
            // Reports the first default button that has a window, so dialog key handling can press
            // it for Enter.
            for (Control* control : form.Controls()) {
                auto* button = dynamic_cast<Button*>(control);
                if (button != nullptr && button->Default() && window.controls.contains(button)) {
                    return MAKELRESULT(GetDlgCtrlID(window.controls[button]), DC_HASDEFID);
                }
            }
            return 0;
        case WM_CLOSE:
            // A form the user cannot close takes the close box or Alt+F4 as its cancel button, as
            // a dialog does; without one it refuses (and may say why).
            if (form.ClosableByUser() || !PressButton(window, true)) Guard([&form] { form.CloseByUser(); });
            return 0;
        case WM_ACTIVATE:
            // Only deactivation, and activation while the window is not minimised (HIWORD zero),
            // save or restore the focus. Other activations go to DefWindowProcW.
            if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) == 0) {
                Activated(window, LOWORD(wParam) != WA_INACTIVE);
                return 0;
            }
            break;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Only buttons are owner-drawn here, so other item types get the default handling.
            if (item.CtlType != ODT_BUTTON) break;
            DrawOwnButton(window, item, fonts_, brushes_);
            return TRUE;
        }
        case WM_POWERBROADCAST:
            if (powerBroadcast) {
                // The handler's answer is returned, starting from TRUE.
                LRESULT answer = TRUE;
                Guard([&] { answer = powerBroadcast(form, static_cast<std::uint32_t>(wParam)); });
                return answer;
            }
            break;
        case WM_DPICHANGED:
            // The low word of wParam is the new DPI, and lParam points to the window rectangle the
            // system suggests.
            Guard([&] { DpiChanged(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam)); });
            return 0;
        case WM_PAINT: {
            // The controls draw themselves; the form's own paint handler runs after each paint
            // (the wizard edition hides the main window from there).
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint validate the update region even though nothing is drawn;
            // otherwise WM_PAINT would keep arriving.
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            if (form.OnPaint) Guard([&form] { form.OnPaint(); });
            return 0;
        }
        case WM_SETCURSOR:
            // The hourglass is shown only over the client area, and returning TRUE stops the
            // default cursor from replacing it. The borders and caption keep the system's cursors.
            if (form.GetCursor() == Cursor::HourGlass && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
                return TRUE;
            }
            break;
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(hwnd, &area);
            // The class has no background brush, so the form's colour is filled here. Returning 1
            // tells the system the background is erased.
            const COLORREF color = ToColorRef(form.GetColor());
            FillRect(reinterpret_cast<HDC>(wParam), &area, brushes_.Get(color));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN: {
            // The control is found by the window handle in lParam. Windows that are not in
            // byWindow get the default colours.
            const auto found = window.byWindow.find(reinterpret_cast<HWND>(lParam));
            if (found == window.byWindow.end()) break;
            const Control& control = *found->second;
            auto dc = reinterpret_cast<HDC>(wParam);
            // A picture and a transparent label show what lies behind them: their container, or the form.
            const auto* label = dynamic_cast<const Label*>(&control);
            const bool seeThrough = (label != nullptr && label->Transparent()) || dynamic_cast<const Image*>(&control);
            const Color back = !seeThrough ? control.GetColor()
                               : control.Parent() != nullptr ? control.Parent()->GetColor()
                                                             : form.GetColor();
            const COLORREF color = ToColorRef(back);
            SetTextColor(dc, ToColorRef(control.GetFont().color));
            SetBkColor(dc, color);
            // The returned brush paints the control's background and has to outlive this message,
            // which brushes_ provides by keeping every brush for the back-end's life.
            return reinterpret_cast<LRESULT>(brushes_.Get(color));
        }
        default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ui::win32
