/*
 * Headless back-end over the model. Each window is recorded in shown_ when it opens, and the same
 * entry is completed when it closes. Interact takes the next scripted step if one is queued. With
 * none queued, it either waits for timers and posted tasks to end the window, or, when the script
 * says nobody is there, gives a default answer. Apply turns a step into a press, a close, a wait,
 * a combo selection or a look. RunFor pumps the clock for tests outside any modal window.
 */
#include "ui/headless/headless_backend.h"

#include <cmath>

#include "ui/control.h"
#include "ui/form.h"
#include "ui/popup_notice.h"

namespace ui::headless {
namespace {

// A wait without limit that passes this much clock time has nothing that will ever end it.
constexpr std::uint64_t kEndlessWaitMs = 24ull * 60 * 60 * 1000;
// Marks a wait without limit. It equals UserStep's default waitMs, so a Wait() step given no
// seconds waits without limit.
constexpr std::uint64_t kNoLimit = UINT64_MAX;

// Reads only labels that show, in the form's control order. It is called at opening, so later
// caption changes do not reach the record.
std::string LabelsOf(const Form& form) {
    std::string text;
    for (const Control* control : form.Controls()) {
        const auto* label = dynamic_cast<const Label*>(control);
        if (label == nullptr || !label->Showing()) continue;
        if (!text.empty()) text += "\n";
        text += label->Caption();
    }
    return text;
}

}  // namespace

HeadlessBackend::HeadlessBackend(os::Clock& clock) : ModelBackend(clock) {}

std::vector<ShownWindow> HeadlessBackend::Boxes() const {
    std::vector<ShownWindow> boxes;
    for (const ShownWindow& shown : shown_) {
        if (shown.kind == ShownWindow::Kind::MessageBox) boxes.push_back(shown);
    }
    return boxes;
}

void HeadlessBackend::RunFor(double seconds) {
    // The limit is rounded to whole milliseconds: 1.5 s gives 1500. ProcessMessages runs once
    // first, so even a zero limit runs due tasks and timers.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    const std::uint64_t start = NowMs();
    ProcessMessages();
    // elapsed is re-read from the clock each round, so the loop ends once the clock has moved past
    // the limit. When SleepToNext returns false, the rest of the time is spent waiting for posted
    // work.
    for (std::uint64_t elapsed = 0; elapsed < limit; elapsed = NowMs() - start) {
        if (!Timers().SleepToNext(limit - elapsed, PostedSeen())) {
            WaitForPosted(static_cast<std::uint32_t>(limit - elapsed));
        }
        ProcessMessages();
    }
}

void HeadlessBackend::Interact(Window& window) {
    // A queued step always wins. With none queued, a scripted user waits without limit for timers
    // or posted tasks, and a run with nobody gives a default answer.
    if (!user_.HasStep()) {
        if (!user_.CanAnswer()) {
            AnswerByDefault(window);
            return;
        }
        WaitOn(window, kNoLimit);
        return;
    }
    Apply(user_.Next(), window);
}

// Nobody at the screen: a box gets its first button, a form its default button (a form without
// one is closed as WM_CLOSE would close it).
void HeadlessBackend::AnswerByDefault(Window& window) {
    // Each default answer spends one of the Nobody budget. With Nobody(200) the 201st answer
    // throws, which ends a run that keeps asking.
    if (!user_.TakeDefaultAnswer()) {
        throw ScriptError("nobody can answer, and the run keeps asking: \"" + window.Caption() + "\" after " +
                          std::to_string(user_.DefaultAnswers()) + " default answers");
    }
    if (window.box != nullptr) {
        // The first button of a box is its default one.
        PressBoxButton(window, ButtonsOf(window.box->buttons).front());
        return;
    }
    Button* button = NobodysAnswerOf(*window.form);
    // A click that leaves the form open, such as a wizard's next page or a failed click, still
    // falls through to Close, so every default answer moves on. The window is marked as closed by
    // the program before Close, so the record says so.
    if (button != nullptr && button->Click() && !window.Open()) return;
    window.closedBy = ClosedBy::Program;
    window.form->Close();
}

bool HeadlessBackend::InteractIdle() {
    // Acts on the last window opened, the top of the stack, and reports that a step was used so
    // Run goes round again.
    if (!user_.HasStep() || OpenWindows().empty()) return false;
    Apply(user_.Next(), *OpenWindows().back());
    return true;
}

// With a limit, returns once the limit passes or the window closes. Without one, kEndlessWaitMs of
// clock time caps the wait, and it throws instead of spinning. Example: a Wait(2) step gives
// limitMs 2000; after 1200 ms it sleeps at most 800 more.
void HeadlessBackend::WaitOn(Window& window, std::uint64_t limitMs) {
    const std::uint64_t start = NowMs();
    while (window.Open()) {
        const std::uint64_t elapsed = NowMs() - start;
        if (elapsed >= limitMs) return;
        if (limitMs == kNoLimit && elapsed >= kEndlessWaitMs) {
            throw ScriptError("nobody closes the window \"" + window.Caption() + "\"");
        }
        ProcessMessages();
        if (!window.Open()) return;
        const std::uint64_t left = limitMs == kNoLimit ? kEndlessWaitMs - elapsed : limitMs - elapsed;
        // With no timer to sleep to, an unlimited wait has nothing that could close the window, so
        // it throws. A limited wait instead waits for posted work for the rest of its time.
        if (!Timers().SleepToNext(left, PostedSeen())) {
            if (limitMs == kNoLimit) {
                throw ScriptError("nobody answers the window \"" + window.Caption() + "\" and no timer runs");
            }
            WaitForPosted(static_cast<std::uint32_t>(left));
        }
    }
}

void HeadlessBackend::Apply(const UserStep& step, Window& window) {
    switch (step.kind) {
        case UserStep::Kind::Press: {
            if (window.box != nullptr) {
                // The target is matched against each button's text form. A name that matches no
                // button of the box throws.
                for (MessageResult button : ButtonsOf(window.box->buttons)) {
                    if (step.target == ToString(button) && PressBoxButton(window, button)) return;
                }
                throw ScriptError("the box \"" + window.Caption() + "\" has no button " + step.target);
            }
            auto* button = dynamic_cast<Button*>(window.form->FindControl(step.target));
            if (button == nullptr) {
                throw ScriptError(window.form->ClassName() + " has no button " + step.target);
            }
            // Click is false for a hidden or disabled button. A press the user cannot make fails
            // the test instead of being skipped.
            if (!button->Click()) {
                throw ScriptError(window.form->ClassName() + "." + step.target + " is hidden or disabled");
            }
            return;
        }
        case UserStep::Kind::Close: {
            // A refused close is not an error. The step is spent and counted in Refusals, and the
            // window stays open for the next step.
            const bool closed = window.box != nullptr ? CloseBoxByUser(window) : window.form->CloseByUser();
            if (!closed) user_.CountRefusal();
            return;
        }
        case UserStep::Kind::Wait: WaitOn(window, step.waitMs); return;
        case UserStep::Kind::Select: {
            // A box has no form, so Select on it throws like a missing combo box.
            auto* combo = window.form != nullptr ? dynamic_cast<ComboBox*>(window.form->FindControl(step.target)) : nullptr;
            if (combo == nullptr || !combo->SelectByUser(step.index)) {
                throw ScriptError("cannot select line " + std::to_string(step.index) + " of " + step.target);
            }
            return;
        }
        case UserStep::Kind::Look:
            // A box passes null to the callback, since window.form is null for it.
            if (step.look) step.look(window.form);
            return;
    }
}

// record is the index of this entry in shown_, and Closed uses it to fill in the same entry.
// Entries are only appended, so the index stays valid.
void HeadlessBackend::Opened(Window& window) {
    ShownWindow shown;
    shown.shownAtMs = NowMs();
    if (window.box != nullptr) {
        shown.kind = ShownWindow::Kind::MessageBox;
        shown.caption = window.box->caption;
        shown.text = window.box->text;
        shown.buttons = window.box->buttons;
        shown.icon = window.box->icon;
        shown.topmost = window.box->topmost;
    } else {
        shown.kind = window.modal ? ShownWindow::Kind::ModalForm : ShownWindow::Kind::Form;
        shown.formClass = window.form->ClassName();
        shown.caption = window.form->Caption();
        shown.text = LabelsOf(*window.form);
        shown.topmost = window.form->Topmost();
    }
    window.record = shown_.size();
    shown_.push_back(std::move(shown));
}

void HeadlessBackend::Closed(Window& window) {
    ShownWindow& shown = shown_[window.record];
    shown.open = false;
    shown.closedAtMs = NowMs();
    shown.closedByProgram = window.closedBy == ClosedBy::Program;
    // For a form, the modal result is read as the form holds it at closing.
    shown.result = window.box != nullptr ? window.boxResult : window.form->GetModalResult();
}

void HeadlessBackend::Popped(PopupNotice& notice) { popups_.push_back(notice.text); }

void HeadlessBackend::ToppedMost(Form& form) { topped_.push_back(form.ClassName()); }

}  // namespace ui::headless
