/*
 * Setters of the form's look. Each one stores its value through Set, which assigns and then calls
 * LookChanged, so the derived form hears of every change. The client-size helpers convert between
 * window size and client size by the fixed frame of bordered windows.
 */
#include "ui/form_look.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

// Frame and caption bar of a bordered window, as the model counts them.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

}  // namespace

// Assigns first and reports after, so LookChanged sees the new value. It reports even when the new
// value equals the old one.
template <typename T, typename V>
void FormLook::Set(T& field, V&& value) {
    field = std::forward<V>(value);
    LookChanged();
}

void FormLook::SetCaption(std::string caption) { Set(caption_, std::move(caption)); }
void FormLook::SetBounds(Rect bounds) { Set(bounds_, bounds); }
// Goes through SetBounds, so one change is reported and left, top and the other side are kept.
void FormLook::SetWidth(int width) { SetBounds({bounds_.left, bounds_.top, width, bounds_.height}); }
void FormLook::SetHeight(int height) { SetBounds({bounds_.left, bounds_.top, bounds_.width, height}); }

// Example: a bordered 320x240 window has a 312x213 client area. The max keeps a narrow bordered
// window at 0 instead of negative.
int FormLook::ClientWidth() const {
    return borderStyle_ == BorderStyle::None ? bounds_.width : std::max(0, bounds_.width - kFrameWidth);
}

int FormLook::ClientHeight() const {
    return borderStyle_ == BorderStyle::None ? bounds_.height : std::max(0, bounds_.height - kFrameHeight);
}

// The inverse of ClientWidth and ClientHeight under the current border style: a 312x213 client
// gives 320x240 bounds when bordered. A later SetBorderStyle does not resize the bounds, so the
// client area changes instead.
void FormLook::SetClientSize(int width, int height) {
    const bool bordered = borderStyle_ != BorderStyle::None;
    SetBounds({bounds_.left, bounds_.top, width + (bordered ? kFrameWidth : 0), height + (bordered ? kFrameHeight : 0)});
}

void FormLook::SetBorderStyle(BorderStyle style) { Set(borderStyle_, style); }
void FormLook::SetBorderIcons(std::uint8_t icons) { Set(borderIcons_, icons); }
void FormLook::SetPosition(FormPosition position) { Set(position_, position); }
void FormLook::SetStyle(FormStyle style) { Set(style_, style); }
void FormLook::SetWindowState(WindowState state) { Set(windowState_, state); }
void FormLook::SetFont(Font font) { Set(font_, std::move(font)); }
void FormLook::SetColor(Color color) { Set(color_, color); }
void FormLook::SetCursor(Cursor cursor) { Set(cursor_, cursor); }
// One way only: no setter puts the Close item back.
void FormLook::RemoveCloseFromSystemMenu() { Set(closeInSystemMenu_, false); }

}  // namespace ui
