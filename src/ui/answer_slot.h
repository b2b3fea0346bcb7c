#pragma once
// The answer slot of the confirmation dialogs: a pointer to the caller's bool. The caller sets the
// bool before showing the form; only the form's affirmative button (writes true) and negative
// button (writes false) touch it, so a form closed any other way (title bar, the automatic
// closing) leaves the caller's pre-set answer standing.

namespace ui {

class AnswerSlot {
public:
    void Bind(bool* slot) { slot_ = slot; }
    bool Bound() const { return slot_ != nullptr; }
    void Write(bool answer) {
        if (slot_ != nullptr) *slot_ = answer;
    }

private:
    bool* slot_ = nullptr;
};

}  // namespace ui
