#pragma once
// The back-end of the tests: the model only. Text is measured deterministically, timers and the
// automatic closing run on the injected clock (the fake clock of the tests), a scripted user
// answers boxes and modal forms, and every window shown is recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/headless/scripted_user.h"
#include "ui/model_backend.h"

namespace ui::headless {

// One window as it was shown and how it ended.
struct ShownWindow {
    enum class Kind : std::uint8_t { MessageBox, ModalForm, Form };
    Kind kind = Kind::MessageBox;
    std::string formClass;  // forms: "TReboot"
    std::string caption;
    // Boxes: their text. Forms: the captions of the showing labels, in creation order, joined
    // by "\n" (a snapshot taken when the form was shown).
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;  // boxes
    MessageIcon icon = MessageIcon::None;         // boxes
    bool topmost = false;  // boxes: asked for; forms: made topmost by the time they showed
    bool open = true;
    bool closedByProgram = false;  // closed by WM_CLOSE of the program (the automatic closing)
    ModalResult result = ModalResult::None;  // boxes: the answer; modal forms: the modal result
    std::uint64_t shownAtMs = 0;
    std::uint64_t closedAtMs = 0;

    std::uint64_t OpenForMs() const { return closedAtMs - shownAtMs; }
};

class HeadlessBackend final : public ModelBackend {
public:
    explicit HeadlessBackend(os::Clock& clock);

    ScriptedUser& User() { return user_; }
    // As scripted: a user unless the script says nobody is there (ScriptedUser::Nobody).
    bool UserCanAnswer() const override { return user_.CanAnswer(); }
    const std::vector<ShownWindow>& Shown() const { return shown_; }
    // The boxes only (forms left out), in showing order.
    std::vector<ShownWindow> Boxes() const;
    const std::vector<std::string>& Popups() const { return popups_; }
    // Forms made topmost, by class name, in order.
    const std::vector<std::string>& ToppedForms() const { return topped_; }

    // Pumps for `seconds` of the clock: posted tasks run, timers fire as they fall due.
    void RunFor(double seconds);

protected:
    void Interact(Window& window) override;
    bool InteractIdle() override;
    void Opened(Window& window) override;
    void Closed(Window& window) override;
    void Popped(PopupNotice& notice) override;
    void ToppedMost(Form& form) override;

private:
    void Apply(const UserStep& step, Window& window);
    void AnswerByDefault(Window& window);
    void WaitOn(Window& window, std::uint64_t limitMs);

    ScriptedUser user_;
    std::vector<ShownWindow> shown_;
    std::vector<std::string> popups_;
    std::vector<std::string> topped_;
};

}  // namespace ui::headless
