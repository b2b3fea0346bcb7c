/*
 * Form keeps a window's state in the model and passes showing, hiding and look changes to its
 * back-end. The back-end reports back through BackendShowing and BackendHidden, which set the
 * visible and modal flags that Close and CloseByUser consult. Closing a modal form only sets
 * Cancel as its result, while a modeless one runs OnCloseQuery and OnClose and then hides.
 */
#include "ui/form.h"

#include <algorithm>
#include <utility>

#include "ui/backend.h"
#include "ui/control.h"
#include "ui/timer.h"

namespace ui {
Form::Form(Backend& backend, std::string className, std::string name, Form* owner)
    : backend_(backend), className_(std::move(className)), name_(std::move(name)), owner_(owner) {}

Form::~Form() { backend_.FormDestroyed(*this); }

void Form::LookChanged() { backend_.FormChanged(*this); }

void Form::MakeTopmost() {
    topmost_ = true;
    backend_.MakeTopmost(*this);
}

ModalResult Form::ShowModal() {
    // Cleared first, so a result left from an earlier showing is not still set when this one
    // starts.
    modalResult_ = ModalResult::None;
    return backend_.ShowModal(*this);
}

void Form::Show() { backend_.ShowModeless(*this); }

void Form::Hide() { backend_.HideForm(*this); }

void Form::Close() {
    // A modal form only gets the Cancel result here; for a modal form, CloseModal is what runs
    // OnCloseQuery and OnClose.
    if (modal_) {
        modalResult_ = ModalResult::Cancel;
        return;
    }
    if (OnCloseQuery && !OnCloseQuery()) return;
    if (OnClose) OnClose();
    Hide();
}

bool Form::ClosableByUser() const { return visible_ && (BorderIcons() & kSystemMenu) != 0 && CloseInSystemMenu(); }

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
        // A refused query clears the result set by a button or by Close, leaving None.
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
