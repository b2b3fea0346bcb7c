/*
 * Model of a window system without real windows. Posted tasks and timers run in ProcessMessages,
 * and each modal form or box runs its own loop in RunModalLoop, on open_ while it lasts. Modeless
 * forms are owned by modeless_ and stay on open_ until they are hidden or destroyed. Each loop
 * round runs messages, then lets the derived back-end's user act, and after both checks whether
 * the window ended: a form through its modal result and CloseModal, a box through closedBy.
 * Closing by caption and the session end mark closedBy as Program, so records can tell these apart
 * from the user.
 */
#include "ui/model_backend.h"

#include <algorithm>
#include <stdexcept>

#include "ui/control.h"
#include "ui/form.h"
#include "ui/text_metrics.h"
#include "ui/timer.h"

namespace ui {

// A box stays open until closedBy is set. A modal form stops counting as open once a modal result
// is set, even before CloseModal runs.
bool ModelBackend::Window::Open() const {
    if (box != nullptr) return closedBy == ClosedBy::Open;
    return form->Visible() && (!modal || form->GetModalResult() == ModalResult::None);
}

const std::string& ModelBackend::Window::Caption() const { return box != nullptr ? box->caption : form->Caption(); }

ModelBackend::ModelBackend(os::Clock& clock) : timers_(clock), uiThread_(std::this_thread::get_id()) {}

ModelBackend::~ModelBackend() = default;

// Notify raises the clock's notification count, which ends a wait started with an older
// postedSeen_.
void ModelBackend::Post(Task task) {
    tasks_.Push(std::move(task));
    timers_.Clock().Notify();
}

void ModelBackend::ProcessMessages() {
    // Read before the tasks run, so a task posted while they run still counts as unseen and ends
    // the next wait.
    postedSeen_ = timers_.Clock().Notifications();
    tasks_.RunPending();
    timers_.FireDue();
}

bool ModelBackend::WaitForPosted(std::uint32_t milliseconds) {
    // The wait is capped at the next timer: a 1000 ms wait with a timer due in 300 ms waits 300.
    // If a timer is already due, it returns false without waiting.
    if (const std::optional<std::uint64_t> next = timers_.MsUntilNext()) {
        if (*next == 0) return false;
        milliseconds = static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, *next));
    }
    return timers_.Clock().WaitForNotification(postedSeen_, milliseconds);
}

void ModelBackend::EndSession() {
    sessionEnded_ = true;
    // Terminate stops Run, and sessionEnded_ makes every modal loop return and keeps later ones
    // from starting.
    Terminate();
}

bool ModelBackend::OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

TextExtent ModelBackend::MeasureText(std::string_view text, const Font& font, int wrapWidth) {
    return MeasureTextModel(text, font, wrapWidth);
}

void ModelBackend::RunModalLoop(Window& window) {
    // After the session ended the window is neither pushed nor recorded. closedBy stays Open, and
    // a box returns None.
    if (sessionEnded_) return;
    open_.push_back(&window);
    Opened(window);
    for (;;) {
        if (sessionEnded_) {
            window.closedBy = ClosedBy::Program;
            break;
        }
        ProcessMessages();
        // Checked after messages and again after the user's step, since both timers and the user
        // can end a form. If CloseModal is false, it has reset the result and the loop goes on.
        if (window.form != nullptr && window.form->GetModalResult() != ModalResult::None) {
            if (window.form->CloseModal()) break;
            continue;
        }
        // A box ends only through closedBy, which a press, a close or CloseWindowByCaption sets.
        if (window.box != nullptr && !window.Open()) break;
        // Rechecked because a task or timer just run may have ended the session. continue leads to
        // the check at the top.
        if (sessionEnded_) continue;
        Interact(window);
        if (window.form != nullptr && window.form->GetModalResult() != ModalResult::None) {
            if (window.form->CloseModal()) break;
            continue;
        }
        if (window.box != nullptr && !window.Open()) break;
    }
    // Removed by pointer, so the window need not be on top. Closed runs after it is off the stack.
    std::erase(open_, &window);
    Closed(window);
}

ModalResult ModelBackend::ShowModal(Form& form) {
    // A form can be shown modally only from hidden. The result is read before BackendHidden.
    if (form.Visible()) throw std::logic_error("ShowModal on a visible form " + form.ClassName());
    Window window;
    window.form = &form;
    window.modal = true;
    form.BackendShowing(true);
    RunModalLoop(window);
    const ModalResult result = form.GetModalResult();
    form.BackendHidden();
    return result;
}

void ModelBackend::ShowModeless(Form& form) {
    // Showing a visible form again does nothing, so no second record is made.
    if (form.Visible()) return;
    auto window = std::make_unique<Window>();
    window->form = &form;
    form.BackendShowing(false);
    open_.push_back(window.get());
    Opened(*window);
    // The unique_ptr keeps the Window alive while open_ points at it. HideForm and FormDestroyed
    // clear both lists together.
    modeless_.push_back(std::move(window));
    // A window is painted once it shows; the handler may hide it again.
    if (form.OnPaint) form.OnPaint();
}

void ModelBackend::HideForm(Form& form) {
    for (auto& window : modeless_) {
        if (window->form != &form) continue;
        Window* raw = window.get();
        raw->closedBy = ClosedBy::Program;
        std::erase(open_, raw);
        // Order: off the stack, then the form hidden, then the record closed. The Window is freed
        // only after that, since Closed still reads it.
        form.BackendHidden();
        Closed(*raw);
        std::erase_if(modeless_, [raw](const auto& w) { return w.get() == raw; });
        return;
    }
}

// The request is held by pointer for the length of the loop only. The result is None if the
// session had already ended.
MessageResult ModelBackend::ShowMessage(const MessageBoxRequest& request) {
    Window window;
    window.box = &request;
    window.modal = true;
    RunModalLoop(window);
    return window.boxResult;
}

bool ModelBackend::CloseWindowByCaption(std::string_view caption) {
    // Searches from the top, so with two windows of the same caption the newest is closed. One
    // window at most is closed per call.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        Window& window = **it;
        if (!window.Open() || window.Caption() != caption) continue;
        if (window.box != nullptr) {
            const MessageResult result = CloseResultOf(window.box->buttons);
            // A box for which CloseResultOf gives None stays open, yet the call returns true
            // because a window was found.
            if (result != MessageResult::None) {
                window.boxResult = result;
                window.closedBy = ClosedBy::Program;
            }
        } else {
            // Only a modal form is marked here. Close then decides whether the form really goes.
            if (window.modal) window.closedBy = ClosedBy::Program;
            window.form->Close();
        }
        return true;
    }
    return false;
}

void ModelBackend::MakeTopmost(Form& form) { ToppedMost(form); }

void ModelBackend::TimerChanged(Timer& timer) { timers_.Update(timer); }

void ModelBackend::TimerDestroyed(Timer& timer) { timers_.Remove(timer); }

void ModelBackend::ShowPopup(PopupNotice& notice) { Popped(notice); }

void ModelBackend::ControlChanged(Control&, Property) {}

void ModelBackend::FormChanged(Form&) {}

void ModelBackend::ControlDestroyed(Control&) {}

void ModelBackend::FormDestroyed(Form& form) {
    // Drops the window without calling Closed, so the derived back-end's record of it is not
    // completed.
    for (auto& window : modeless_) {
        if (window->form != &form) continue;
        Window* raw = window.get();
        std::erase(open_, raw);
        std::erase_if(modeless_, [raw](const auto& w) { return w.get() == raw; });
        return;
    }
}

void ModelBackend::Run() {
    // Each round runs messages, then the idle user, then sleeps to the next timer. It waits on the
    // clock only when no timer is left, and any posted task ends that wait.
    while (!terminated_) {
        ProcessMessages();
        if (terminated_) break;
        // Tasks queued while the last ones ran are taken up before anything waits.
        if (!tasks_.Empty()) continue;
        if (InteractIdle()) continue;
        // Posted work ends the wait at once: a worker's end is taken up when it is posted.
        if (timers_.MsUntilNext()) {
            timers_.SleepToNext(UINT64_MAX, postedSeen_);
            continue;
        }
        // Nothing can happen but a task from another thread.
        if (!timers_.Clock().WaitForNotification(postedSeen_, os::Clock::kForever)) {
            throw std::runtime_error("message loop idle: nothing left to wait for");
        }
    }
}

std::vector<MessageResult> ModelBackend::ButtonsOf(MessageButtons buttons) {
    using R = MessageResult;
    switch (buttons) {
        case MessageButtons::Ok: return {R::Ok};
        case MessageButtons::OkCancel: return {R::Ok, R::Cancel};
        case MessageButtons::YesNo: return {R::Yes, R::No};
        case MessageButtons::YesNoCancel: return {R::Yes, R::No, R::Cancel};
        case MessageButtons::RetryCancel: return {R::Retry, R::Cancel};
        case MessageButtons::AbortRetryIgnore: return {R::Abort, R::Retry, R::Ignore};
    }
    // Reached only for a value outside the cases listed above.
    return {};
}

bool ModelBackend::PressBoxButton(Window& window, MessageResult button) {
    const auto buttons = ButtonsOf(window.box->buttons);
    // Only a button the box has can be pressed. closedBy User marks the answer as the user's.
    if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) return false;
    window.boxResult = button;
    window.closedBy = ClosedBy::User;
    return true;
}

bool ModelBackend::CloseBoxByUser(Window& window) {
    const MessageResult result = CloseResultOf(window.box->buttons);
    // None from CloseResultOf means the box cannot be closed from its title bar, so the user's
    // close is refused.
    if (result == MessageResult::None) return false;
    window.boxResult = result;
    window.closedBy = ClosedBy::User;
    return true;
}

Button* ModelBackend::NobodysAnswerOf(Form& form) {
    Button* cancel = nullptr;
    bool defaultDisabled = false;
    for (Control* control : form.Controls()) {
        auto* button = dynamic_cast<Button*>(control);
        if (button == nullptr || !button->Showing()) continue;
        // The cancel taken is the first enabled one in control order. The disabled check applies
        // to any showing default button.
        if (button->Default() && !button->Enabled()) defaultDisabled = true;
        if (button->Cancel() && button->Enabled() && cancel == nullptr) cancel = button;
    }
    // A page whose way on is shut (its Next disabled) is left by its Cancel, never by going
    // back: a run without a user would otherwise walk Back and Next for ever.
    if (defaultDisabled && cancel != nullptr) return cancel;
    return DefaultButtonOf(form);
}

Button* ModelBackend::DefaultButtonOf(Form& form) {
    Button* first = nullptr;
    for (Control* control : form.Controls()) {
        auto* button = dynamic_cast<Button*>(control);
        if (button == nullptr || !button->Showing() || !button->Enabled()) continue;
        // A showing, enabled default button wins wherever it sits, and the first enabled button is
        // the fallback. Example: with [Back, Next(default)] this gives Next; with Next disabled it
        // gives Back.
        if (button->Default()) return button;
        if (first == nullptr) first = button;
    }
    return first;
}

}  // namespace ui
