// zerfin-winprobe: looks at and presses the windows of another program under test, the way a
// user would see them, for the GUI tests' scripts. Windows are found by their exact caption.
//
//   wait CAPTION SECONDS       waits until a visible top-level window has the caption (exit 1: none)
//   gone CAPTION SECONDS       waits until no visible window has it (exit 1: still there)
//   controls CAPTION           one line per child window: class|text|left,top,width,height|
//                              visible|enabled|font face|progress position (client pixels)
//   named CAPTION              the same, each line led by the control's designer name and "|",
//                              line breaks of a text written as \n (one line per control)
//   items CAPTION              the lines of every combo box of every window with the caption,
//                              shown or hidden: window visible|name|selected (1 or 0)|line text
//   client CAPTION             the client area's width,height
//   click CAPTION TEXT         presses the button with that text (BM_CLICK); exit 1: no such button
//   close CAPTION              sends WM_CLOSE
//   sysclose CAPTION           posts the system's close command (the close box, Alt+F4)
//   answers CAPTION SECONDS    exit 0 when the window answers a message within SECONDS
//   repaint CAPTION SECONDS    has the whole window invalidated; exit 0 when it has painted
//                              itself again within SECONDS
//   progress CAPTION           the position of the first progress bar
//   dpi CAPTION                the window's DPI as the system reports it
//   visible                    the captions of every visible top-level window
//   windows CAPTION            every top-level window with the caption, shown or hidden:
//                              visible|the designer names of its controls, comma-separated
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[2048] = {};
    // WM_GETTEXT works across processes where GetWindowText would not ask the window.
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

std::wstring ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

struct Search {
    std::wstring caption;
    std::vector<HWND> found;
    bool hiddenToo = false;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    if ((search.hiddenToo || IsWindowVisible(window)) && (search.caption.empty() || TextOf(window) == search.caption)) {
        search.found.push_back(window);
    }
    return TRUE;
}

std::vector<HWND> Find(const std::wstring& caption) {
    Search search{caption, {}, false};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectChildren(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChildren, reinterpret_cast<LPARAM>(&children));
    return children;
}

// The face name of the font the window draws with (WM_GETFONT); the font object is readable
// from any process, as GDI objects are shared by handle on this system.
std::wstring FontFaceOf(HWND window) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (font == nullptr) return L"";
    LOGFONTW logFont{};
    if (GetObjectW(font, sizeof(logFont), &logFont) == 0) return L"?";
    return logFont.lfFaceName;
}

HWND One(const char* caption) {
    const auto found = Find(Widen(caption));
    if (found.empty()) {
        std::fprintf(stderr, "winprobe: no visible window titled \"%s\"\n", caption);
        std::exit(1);
    }
    return found.front();
}

// The designer name the program's window back-end tags each control with (a global atom).
std::string DesignerNameOf(HWND window) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(window, L"ZerfinControlName")));
    wchar_t name[256] = {};
    if (atom == 0 || GlobalGetAtomNameW(atom, name, 256) == 0) return "?";
    return Narrow(name);
}

std::vector<HWND> FindAll(const std::wstring& caption) {
    Search search{caption, {}, true};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One combo box's lines.
void PrintItems(HWND top, HWND combo) {
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    const auto selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    for (LRESULT line = 0; line < count; ++line) {
        wchar_t text[1024] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(line), 0) >= 1024) continue;
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
        std::printf("%d|%s|%d|%s\n", IsWindowVisible(top) ? 1 : 0, DesignerNameOf(combo).c_str(), line == selected ? 1 : 0,
                    Narrow(text).c_str());
    }
}

int Items(const std::wstring& caption) {
    for (HWND top : FindAll(caption)) {
        for (HWND child : Children(top)) {
            if (ClassOf(child) == L"ComboBox") PrintItems(top, child);
        }
    }
    return 0;
}

// A text on one line: its line breaks as the two characters \n.
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') {
            line += "\\n";
        } else {
            line += text[i];
        }
    }
    return line;
}

int Controls(HWND top, bool named) {
    for (HWND child : Children(top)) {
        if (named) std::printf("%s|", DesignerNameOf(child).c_str());
        RECT area{};
        GetWindowRect(child, &area);
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&area), 2);
        const std::wstring className = ClassOf(child);
        long position = -1;
        if (className == L"msctls_progress32") position = static_cast<long>(SendMessageW(child, PBM_GETPOS, 0, 0));
        const std::string text = Narrow(TextOf(child));
        std::printf("%s|%s|%ld,%ld,%ld,%ld|%d|%d|%s|%ld\n", Narrow(className).c_str(),
                    (named ? OneLine(text) : text).c_str(),
                    area.left, area.top, area.right - area.left, area.bottom - area.top,
                    IsWindowVisible(child) ? 1 : 0, IsWindowEnabled(child) ? 1 : 0, Narrow(FontFaceOf(child)).c_str(),
                    position);
    }
    return 0;
}

bool WaitFor(const char* caption, double seconds, bool present) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        if (Find(Widen(caption)).empty() != present) return true;
        if (static_cast<LONG>(GetTickCount() - end) > 0) return false;
        Sleep(100);
    }
}

}  // namespace

int main(int, char**) {
    // The arguments as UTF-16 from the system, then UTF-8: captions and button texts in any language.
    int argc = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    char** argv = pointers.data();
    if (argc < 2) {
        std::fprintf(stderr, "usage: winprobe wait|gone|controls|named|items|click|close|sysclose|answers|repaint|progress|dpi|visible ...\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "visible") {
        for (HWND window : Find(L"")) std::printf("%s\n", Narrow(TextOf(window)).c_str());
        return 0;
    }
    if (argc < 3) return 2;
    if (command == "items") return Items(Widen(argv[2]));
    if (command == "windows") {
        for (HWND window : FindAll(Widen(argv[2]))) {
            std::string names;
            for (HWND child : Children(window)) {
                if (!names.empty()) names += ',';
                names += DesignerNameOf(child);
            }
            std::printf("%d|%s\n", IsWindowVisible(window) ? 1 : 0, names.c_str());
        }
        return 0;
    }
    if (command == "wait" || command == "gone") {
        return WaitFor(argv[2], argc > 3 ? std::atof(argv[3]) : 20, command == "wait") ? 0 : 1;
    }
    HWND top = One(argv[2]);
    if (command == "controls" || command == "named") return Controls(top, command == "named");
    if (command == "client") {
        RECT client{};
        GetClientRect(top, &client);
        std::printf("%ld,%ld\n", client.right, client.bottom);
        return 0;
    }
    if (command == "close") {
        PostMessageW(top, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "sysclose") {
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (command == "answers" && argc > 3) {
        DWORD_PTR result = 0;
        const auto limit = static_cast<UINT>(std::atof(argv[3]) * 1000);
        return SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_NORMAL, limit, &result) != 0 ? 0 : 1;
    }
    if (command == "repaint" && argc > 3) {
        if (top == nullptr) return 1;
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        const DWORD end = GetTickCount() + static_cast<DWORD>(std::atof(argv[3]) * 1000);
        while (GetUpdateRect(top, nullptr, FALSE)) {
            if (static_cast<LONG>(GetTickCount() - end) > 0) return 1;
            Sleep(50);
        }
        return 0;
    }
    if (command == "dpi") {
        using DpiForWindowFn = UINT(WINAPI*)(HWND);
        auto forWindow = reinterpret_cast<DpiForWindowFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
        std::printf("%u\n", forWindow != nullptr ? forWindow(top) : 0u);
        return 0;
    }
    if (command == "progress") {
        for (HWND child : Children(top)) {
            if (ClassOf(child) == L"msctls_progress32") {
                std::printf("%ld\n", static_cast<long>(SendMessageW(child, PBM_GETPOS, 0, 0)));
                return 0;
            }
        }
        return 1;
    }
    if (command == "click" && argc > 3) {
        const std::wstring text = Widen(argv[3]);
        for (HWND child : Children(top)) {
            if (ClassOf(child) == L"Button" && TextOf(child) == text && IsWindowEnabled(child)) {
                PostMessageW(child, BM_CLICK, 0, 0);
                return 0;
            }
        }
        std::fprintf(stderr, "winprobe: no enabled button \"%s\"\n", argv[3]);
        return 1;
    }
    return 2;
}
