#pragma once
// The back-end of zerfin-sim: boxes and forms printed as text, answers read from the terminal.
// A box offers its buttons; a form offers its showing, enabled buttons. The user answers with a
// number, a button's caption (or its start), "x" to close the window (offered only where closing
// works), or an empty line for the default button. Timers (and so the automatic closing) run
// while the prompt waits; the choices are printed once, and again after an answer or a change.
//
// With no terminal attached every window is answered at once with its default: a box's first
// button, a form's default button (else its first). A form that stays open after that press (a
// "now" button whose restart is under way) is closed as WM_CLOSE would close it.
//
// A window that is not modal (the main window) is offered when nothing else happens: its lists
// are printed with their lines, "#N" selects line N of the first list, and its enabled buttons
// are offered as above, except that an empty line presses nothing. With no terminal (or when the
// terminal's input ends) it is closed, never pressed: nobody is there to agree to what its
// buttons start.
// A modeless form that leads its user (a wizard) is offered whenever nothing else waits: its
// page is printed again when it changes, and with no terminal its default button is pressed.
// While it offers no button (a page that waits for work to finish) the timers run.

#include <ostream>
#include <string>
#include <vector>

#include "ui/console/terminal_input.h"
#include "ui/model_backend.h"

namespace ui::console {

class ConsoleBackend final : public ModelBackend {
public:
    ConsoleBackend(os::Clock& clock, std::ostream& out, TerminalInput& input);

    // A terminal that is attached and has not ended its input: once it ends (or with none from
    // the start) nobody answers any more.
    bool UserCanAnswer() const override { return interactive_; }

protected:
    void Interact(Window& window) override;
    bool InteractIdle() override;
    void Opened(Window& window) override;
    void Closed(Window& window) override;
    void Popped(PopupNotice& notice) override;

private:
    struct Choice {
        std::string label;
        MessageResult boxButton = MessageResult::None;
        Button* button = nullptr;
    };

    std::vector<Choice> ChoicesOf(Window& window);
    // What a run without a user takes of `choices` (not empty): the form's answer for nobody.
    static const Choice& NobodysChoice(Window& window, const std::vector<Choice>& choices);
    void AnswerByDefault(Window& window, const std::vector<Choice>& choices);
    void Take(Window& window, const Choice& choice);
    void CloseByUser(Window& window);
    std::string ShowingLabels(const Form& form);
    bool InteractLeadingForm();

    std::string shownStep_;  // the leading form's labels as last printed
    void PrintText(const std::string& text);
    bool SelectLine(Window& window, const std::string& answer);
    // Waits for the user's answer to `window` and carries it out. True when the wait ended
    // without one (a timer fell due and has run).
    bool ReadAndTake(Window& window, const std::vector<Choice>& choices);

    std::ostream& out_;
    TerminalInput& input_;
    bool interactive_;
    std::string idleView_;  // what a waiting modeless window showed when last printed
    std::string ChoiceLine(const Window& window, const std::vector<Choice>& choices) const;
    const Window* promptedWindow_ = nullptr;  // the window whose choices were printed last
    std::string prompted_;                    // and what they were
};

}  // namespace ui::console
