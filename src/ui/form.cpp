#include "ui/form.h"

#include <algorithm>
#include <utility>

#include "ui/backend.h"
#include "ui/control.h"
#include "ui/timer.h"

namespace ui {
namespace {

// Frame and caption bar of a bordered window, as the model counts them.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

}  // namespace

Form::Form(Backend& backend, std::string className, std::string name, Form* owner)
    : backend_(backend), className_(std::move(className)), name_(std::move(name)), owner_(owner) {}

Form::~Form() { backend_.FormDestroyed(*this); }

void Form::Changed() { backend_.FormChanged(*this); }

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    Changed();
}

void Form::SetBounds(Rect bounds) {
    bounds_ = bounds;
    Changed();
}

void Form::SetWidth(int width) { SetBounds({bounds_.left, bounds_.top, width, bounds_.height}); }
void Form::SetHeight(int height) { SetBounds({bounds_.left, bounds_.top, bounds_.width, height}); }

int Form::ClientWidth() const {
    return borderStyle_ == BorderStyle::None ? bounds_.width : std::max(0, bounds_.width - kFrameWidth);
}

int Form::ClientHeight() const {
    return borderStyle_ == BorderStyle::None ? bounds_.height : std::max(0, bounds_.height - kFrameHeight);
}

void Form::SetClientSize(int width, int height) {
    const bool bordered = borderStyle_ != BorderStyle::None;
    SetBounds({bounds_.left, bounds_.top, width + (bordered ? kFrameWidth : 0), height + (bordered ? kFrameHeight : 0)});
}

void Form::SetBorderStyle(BorderStyle style) {
    borderStyle_ = style;
    Changed();
}

void Form::SetBorderIcons(std::uint8_t icons) {
    borderIcons_ = icons;
    Changed();
}

void Form::SetPosition(FormPosition position) {
    position_ = position;
    Changed();
}

void Form::SetStyle(FormStyle style) {
    style_ = style;
    Changed();
}

void Form::SetWindowState(WindowState state) {
    windowState_ = state;
    Changed();
}

void Form::SetFont(Font font) {
    font_ = std::move(font);
    Changed();
}

void Form::SetColor(Color color) {
    color_ = color;
    Changed();
}

void Form::SetCursor(Cursor cursor) {
    cursor_ = cursor;
    Changed();
}

void Form::RemoveCloseFromSystemMenu() {
    closeInSystemMenu_ = false;
    Changed();
}

void Form::MakeTopmost() {
    topmost_ = true;
    backend_.MakeTopmost(*this);
}

ModalResult Form::ShowModal() {
    modalResult_ = ModalResult::None;
    return backend_.ShowModal(*this);
}

void Form::Show() { backend_.ShowModeless(*this); }

void Form::Hide() { backend_.HideForm(*this); }

void Form::Close() {
    if (modal_) {
        modalResult_ = ModalResult::Cancel;
        return;
    }
    if (OnCloseQuery && !OnCloseQuery()) return;
    if (OnClose) OnClose();
    Hide();
}

bool Form::ClosableByUser() const { return visible_ && (borderIcons_ & kSystemMenu) != 0 && closeInSystemMenu_; }

bool Form::CloseByUser() {
    if (!ClosableByUser()) {
        if (visible_ && OnCloseRefused) OnCloseRefused();
        return false;
    }
    Close();
    return true;
}

void Form::BackendShowing(bool modal) {
    visible_ = true;
    modal_ = modal;
    if (OnShow) OnShow();
}

void Form::BackendHidden() {
    visible_ = false;
    modal_ = false;
    if (OnHide) OnHide();
}

bool Form::CloseModal() {
    if (OnCloseQuery && !OnCloseQuery()) {
        modalResult_ = ModalResult::None;
        return false;
    }
    if (OnClose) OnClose();
    return true;
}

Control* Form::FindControl(const std::string& name) const {
    for (Control* control : controls_) {
        if (control->Name() == name) return control;
    }
    return nullptr;
}

Timer* Form::FindTimer(const std::string& name) const {
    for (Timer* timer : timers_) {
        if (timer->Name() == name) return timer;
    }
    return nullptr;
}

void Form::Register(Control& control) { controls_.push_back(&control); }

void Form::Unregister(Control& control) { std::erase(controls_, &control); }

void Form::Register(Timer& timer) { timers_.push_back(&timer); }

void Form::Unregister(Timer& timer) { std::erase(timers_, &timer); }

}  // namespace ui
