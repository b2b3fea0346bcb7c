#pragma once
// What a top-level window of the widget model looks like: caption, geometry, border, position
// rule, style, state, font, colour, cursor and whether its system menu still closes it. Every
// change is reported through LookChanged, which the form passes on to its back-end.

#include <cstdint>
#include <string>

#include "ui/types.h"

namespace ui {

class FormLook {
public:
    FormLook() = default;
    FormLook(const FormLook&) = delete;
    FormLook& operator=(const FormLook&) = delete;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

    const Rect& Bounds() const { return bounds_; }
    void SetBounds(Rect bounds);
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.width; }
    int Height() const { return bounds_.height; }
    void SetWidth(int width);
    void SetHeight(int height);
    // The client area is the window less its frame and caption bar (fixed for the model: 8 and
    // 27 pixels for bordered windows, none for borderless ones).
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);

    BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(BorderStyle style);
    std::uint8_t BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(std::uint8_t icons);
    FormPosition Position() const { return position_; }
    void SetPosition(FormPosition position);
    FormStyle Style() const { return style_; }
    void SetStyle(FormStyle style);
    WindowState GetWindowState() const { return windowState_; }
    void SetWindowState(WindowState state);

    const Font& GetFont() const { return font_; }
    void SetFont(Font font);
    Color GetColor() const { return color_; }
    void SetColor(Color color);
    Cursor GetCursor() const { return cursor_; }
    void SetCursor(Cursor cursor);

    // The last two items of the system menu (separator and "Close") are removed: the title bar
    // no longer closes the window.
    void RemoveCloseFromSystemMenu();
    bool CloseInSystemMenu() const { return closeInSystemMenu_; }

protected:
    ~FormLook() = default;
    virtual void LookChanged() = 0;

private:
    template <typename T, typename V>
    void Set(T& field, V&& value);

    std::string caption_;
    Rect bounds_{0, 0, 320, 240};
    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    std::uint8_t borderIcons_ = kDefaultBorderIcons;
    FormPosition position_ = FormPosition::Designed;
    FormStyle style_ = FormStyle::Normal;
    WindowState windowState_ = WindowState::Normal;
    Font font_;
    Color color_ = kButtonFace;
    Cursor cursor_ = Cursor::Default;
    bool closeInSystemMenu_ = true;
};

}  // namespace ui
