#pragma once
// Plain values of the widget model: geometry, colours, fonts, and the enumerations that forms,
// controls and message boxes are described with. Numbers follow the Win32 values the back-end
// hands to the system (COLORREF, charset numbers, IDOK..IDNO), so that a back-end passes them on
// unchanged.

#include <cstdint>
#include <string>

namespace ui {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as a COLORREF (0x00BBGGRR), or a system colour (kSystemFlag | COLOR_ index).
struct Color {
    std::uint32_t value = 0;

    static constexpr std::uint32_t kSystemFlag = 0xFF000000u;
    static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color{static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                     (static_cast<std::uint32_t>(b) << 16)};
    }
    static constexpr Color System(std::uint32_t index) { return Color{kSystemFlag | index}; }
    constexpr bool IsSystem() const { return (value & kSystemFlag) == kSystemFlag; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack = Color::Rgb(0, 0, 0);
inline constexpr Color kWhite = Color::Rgb(255, 255, 255);
inline constexpr Color kNavy = Color::Rgb(0, 0, 128);
inline constexpr Color kMaroon = Color::Rgb(128, 0, 0);
inline constexpr Color kDarkBlue = Color::Rgb(0, 0, 139);
inline constexpr Color kWindowText = Color::System(8);   // COLOR_WINDOWTEXT
inline constexpr Color kButtonFace = Color::System(15);  // COLOR_BTNFACE
inline constexpr Color kWindow = Color::System(5);       // COLOR_WINDOW
inline constexpr Color kHotLight = Color::System(26);    // COLOR_HOTLIGHT
inline constexpr Color kInfoBackground = Color::System(24);  // COLOR_INFOBK: the light face of read-only memos

// Character sets of a font (the LOGFONT lfCharSet numbers).
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;
inline constexpr std::uint8_t kShiftJisCharset = 128;
inline constexpr std::uint8_t kChineseBig5Charset = 136;

struct Font {
    std::string name = "Tahoma";
    int size = 8;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint8_t charset = kDefaultCharset;
    Color color = kWindowText;

    friend bool operator==(const Font&, const Font&) = default;
};

enum class BorderStyle : std::uint8_t { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWindow };

// Border icons as bits: a form without kSystemMenu has no close box and no system menu.
enum BorderIcon : std::uint8_t {
    kSystemMenu = 1,
    kMinimize = 2,
    kMaximize = 4,
    kHelp = 8,
};
inline constexpr std::uint8_t kDefaultBorderIcons = kSystemMenu | kMinimize | kMaximize;

enum class FormPosition : std::uint8_t { Designed, ScreenCenter, OwnerFormCenter, MainFormCenter, DefaultPosition };
enum class FormStyle : std::uint8_t { Normal, StayOnTop };
enum class WindowState : std::uint8_t { Normal, Minimized, Maximized };
enum class Alignment : std::uint8_t { Left, Right, Center };
enum class Cursor : std::uint8_t { Default, HourGlass };
enum class ScrollBars : std::uint8_t { None, Horizontal, Vertical, Both };
enum class ComboStyle : std::uint8_t { DropDown, DropDownList };
enum class BevelShape : std::uint8_t { Box, Frame, TopLine, BottomLine };
enum class BevelStyle : std::uint8_t { Lowered, Raised };

// Modal results of forms and buttons, with the values of the message-box answers they match.
enum class ModalResult : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Bitmap-button kinds: each brings its glyph, a default caption and a modal result; a Close
// button closes its form instead of reporting a result.
enum class ButtonKind : std::uint8_t { Custom, Ok, Cancel, Yes, No, Close, Help };

// Standard pictures of the dialogs' icon images and of message boxes.
enum class StockIcon : std::uint8_t { None, Information, Warning, Error, Question };

enum class MessageButtons : std::uint8_t { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
using MessageIcon = StockIcon;
using MessageResult = ModalResult;  // IDOK = 1 ... IDNO = 7

const char* ToString(ModalResult result);
const char* ToString(MessageButtons buttons);
const char* ToString(StockIcon icon);

}  // namespace ui
