/*
 * Each control registers itself with its form when built, and on destruction tells the back-end
 * before it unregisters. Every setter stores the new value and calls Changed, which runs the
 * control's own OnChanged hook first and then tells the form's back-end. Most setters skip an
 * unchanged value, but the style setters and SetHint always report. Label uses the hook to resize
 * itself to its text. Button, ComboBox and Memo add user actions and contents that report through
 * the same path.
 */
#include "ui/control.h"

#include <algorithm>
#include <utility>

#include "ui/backend.h"
#include "ui/form.h"

namespace ui {

Control::Control(Form& form, std::string name, Control* parent)
    : form_(form), name_(std::move(name)), parent_(parent) {
    form_.Register(*this);
}

Control::~Control() {
    // The back-end hears of the destruction while the control is still registered with its form.
    form_.GetBackend().ControlDestroyed(*this);
    form_.Unregister(*this);
}

// With an auto-sized label, a caption change makes the resize report Bounds to the back-end before
// this call reports Caption.
void Control::Changed(Property property) {
    OnChanged(property);
    form_.GetBackend().ControlChanged(*this, property);
}

void Control::SetCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    Changed(Property::Caption);
}

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(Property::Visible);
}

// Walks up the parent chain, so a visible button inside a hidden panel is not showing.
bool Control::Showing() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->visible_) return false;
    }
    return true;
}

void Control::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(Property::Enabled);
}

void Control::SetBounds(Rect bounds) {
    if (bounds == bounds_) return;
    bounds_ = bounds;
    Changed(Property::Bounds);
}

// Each side setter rebuilds the whole rectangle and goes through SetBounds, so the equality check
// and a single Bounds notice apply.
void Control::SetLeft(int left) { SetBounds({left, bounds_.top, bounds_.width, bounds_.height}); }
void Control::SetTop(int top) { SetBounds({bounds_.left, top, bounds_.width, bounds_.height}); }
void Control::SetWidth(int width) { SetBounds({bounds_.left, bounds_.top, width, bounds_.height}); }
void Control::SetHeight(int height) { SetBounds({bounds_.left, bounds_.top, bounds_.width, height}); }

void Control::SetFont(Font font) {
    if (font == font_) return;
    font_ = std::move(font);
    Changed(Property::Font);
}

void Control::SetColor(Color color) {
    if (color == color_) return;
    color_ = color;
    Changed(Property::Color);
}

void Control::SetHint(std::string hint, bool show) {
    hint_ = std::move(hint);
    showHint_ = show;
    Changed(Property::Hint);
}

void Control::SetCursor(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    Changed(Property::Cursor);
}

// --- Label ---------------------------------------------------------------------------------

void Label::SetAutoSize(bool on) {
    autoSize_ = on;
    Changed(Property::Style);
    Fit();
}

void Label::SetWordWrap(bool on) {
    wordWrap_ = on;
    Changed(Property::Style);
    Fit();
}

void Label::SetTransparent(bool on) {
    transparent_ = on;
    Changed(Property::Style);
}

void Label::SetAlignment(Alignment alignment) {
    alignment_ = alignment;
    Changed(Property::Style);
}

void Label::OnChanged(Property property) {
    if (property == Property::Caption || property == Property::Font) Fit();
}

void Label::Fit() {
    // fitting_ stops a nested Fit while this one is changing the bounds.
    if (!autoSize_ || fitting_) return;
    fitting_ = true;
    // A label shows its text as it is: an "&" is a character, not an accelerator mark (the
    // measurement takes "&&" for one "&").
    std::string literal;
    // Example: the caption "A&B" is measured as "A&&B", so the measurement sees the three
    // characters of the caption.
    for (const char c : Caption()) literal += c == '&' ? std::string("&&") : std::string(1, c);
    // Without word wrap, a width of 0 is passed and the label takes both measured sizes.
    const TextExtent extent = OwnerForm().GetBackend().MeasureText(literal, GetFont(), wordWrap_ ? Width() : 0);
    if (wordWrap_) {
        SetHeight(extent.height);
    } else {
        SetBounds({Left(), Top(), extent.width, extent.height});
    }
    fitting_ = false;
}

// --- Button --------------------------------------------------------------------------------

Button::Button(Form& form, std::string name, Control* parent) : Control(form, std::move(name), parent) {
    SetColor(kButtonFace);
}

void Button::SetKind(ButtonKind kind) {
    kind_ = kind;
    switch (kind) {
        case ButtonKind::Custom: break;
        // A kind only turns Default or Cancel on; switching kind never clears a flag set by an
        // earlier kind, and Custom leaves the caption and result as they are.
        case ButtonKind::Ok: SetCaption("OK"); modalResult_ = ModalResult::Ok; default_ = true; break;
        case ButtonKind::Cancel: SetCaption("Cancel"); modalResult_ = ModalResult::Cancel; cancel_ = true; break;
        case ButtonKind::Yes: SetCaption("&Yes"); modalResult_ = ModalResult::Yes; default_ = true; break;
        case ButtonKind::No: SetCaption("&No"); modalResult_ = ModalResult::No; cancel_ = true; break;
        case ButtonKind::Close: SetCaption("&Close"); modalResult_ = ModalResult::None; break;
        case ButtonKind::Help: SetCaption("&Help"); modalResult_ = ModalResult::None; break;
    }
    Changed(Property::Style);
}

void Button::SetDefault(bool on) {
    default_ = on;
    Changed(Property::Style);
}

void Button::SetCancel(bool on) {
    cancel_ = on;
    Changed(Property::Style);
}

void Button::SetFlat(bool on) {
    flat_ = on;
    Changed(Property::Style);
}

bool Button::Click() {
    if (!Showing() || !Enabled()) return false;
    Form& form = OwnerForm();
    // A Close button closes the form without setting a modal result or running OnClick.
    if (kind_ == ButtonKind::Close) {
        form.Close();
        return true;
    }
    // The result is set before OnClick runs, so the handler can read it or replace it.
    if (modalResult_ != ModalResult::None) form.SetModalResult(modalResult_);
    if (OnClick) OnClick();
    return true;
}

// --- ComboBox ------------------------------------------------------------------------------

void ComboBox::ClearItems() {
    items_.clear();
    itemIndex_ = -1;
    Changed(Property::Items);
}

void ComboBox::AddItem(std::string item) {
    items_.push_back(std::move(item));
    Changed(Property::Items);
}

void ComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    Changed(Property::Items);
}

void ComboBox::SetItemIndex(int index) {
    // Example: with 3 items, an index of 3 or of -2 becomes -1, and ItemIndex then reports no
    // selection.
    if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
    itemIndex_ = index;
    Changed(Property::ItemIndex);
}

std::string ComboBox::Text() const {
    return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)] : std::string();
}

void ComboBox::SetStyle(ComboStyle style) {
    style_ = style;
    Changed(Property::Style);
}

bool ComboBox::SelectByUser(int index) {
    // A user selection outside the items is refused, where SetItemIndex would clear the selection.
    if (!Showing() || !Enabled() || index < 0 || index >= static_cast<int>(items_.size())) return false;
    SetItemIndex(index);
    if (OnChange) OnChange();
    return true;
}

// --- ProgressBar ---------------------------------------------------------------------------

void ProgressBar::SetRange(int min, int max) {
    min_ = min;
    // A maximum below the minimum is raised to it. Example: SetRange(50, 20) gives 50..50, and the
    // position is clamped to 50.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    Changed(Property::Progress);
}

void ProgressBar::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    Changed(Property::Progress);
}

void ProgressBar::SetStep(int step) {
    step_ = step;
    Changed(Property::Progress);
}

void ProgressBar::SetSmooth(bool on) {
    smooth_ = on;
    Changed(Property::Style);
}

void ProgressBar::StepIt() {
    int next = position_ + step_;
    // Past the maximum, the overshoot wraps modulo the range width. Example: range 0..100,
    // position 95, step 10: next is 105, which becomes 0 + 105 % 100 = 5. An empty range stays at
    // its minimum.
    if (next > max_) next = max_ > min_ ? min_ + (next - min_) % (max_ - min_) : min_;
    // A negative step that falls below the minimum stops there instead of wrapping.
    if (next < min_) next = min_;
    position_ = next;
    Changed(Property::Progress);
}

// --- Memo ----------------------------------------------------------------------------------

void Memo::Clear() {
    lines_.clear();
    Changed(Property::Lines);
}

void Memo::AddLine(std::string line) {
    lines_.push_back(std::move(line));
    Changed(Property::Lines);
}

std::string Memo::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        // Every line, the last one included, is followed by CR LF, and no lines give an empty
        // string.
        text += "\r\n";
    }
    return text;
}

void Memo::SetReadOnly(bool on) {
    readOnly_ = on;
    Changed(Property::Style);
}

void Memo::SetScrollBars(ScrollBars bars) {
    scrollBars_ = bars;
    Changed(Property::Style);
}

// --- Image, Bevel, Panel -------------------------------------------------------------------

void Image::SetIcon(StockIcon icon) {
    icon_ = icon;
    // An icon and a named picture exclude each other, so setting one clears the other.
    pictureName_.clear();
    Changed(Property::Picture);
}

void Image::SetPicture(std::string name) {
    icon_ = StockIcon::None;
    pictureName_ = std::move(name);
    Changed(Property::Picture);
}

void Image::SetStretch(bool on) {
    stretch_ = on;
    Changed(Property::Style);
}

void Image::SetTransparent(bool on) {
    transparent_ = on;
    Changed(Property::Style);
}

void Bevel::SetShape(BevelShape shape, BevelStyle style) {
    shape_ = shape;
    style_ = style;
    Changed(Property::Style);
}

void Panel::SetBeveled(bool on) {
    beveled_ = on;
    Changed(Property::Style);
}

}  // namespace ui
