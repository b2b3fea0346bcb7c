/*
 * Runs the widget model on a terminal: each window is printed as text, its buttons are offered as
 * numbered choices, and answers are read as lines from TerminalInput. Opened, Closed and Popped
 * print as windows come and go. InteractIdle and Interact pick the window to answer, ChoicesOf and
 * ChoiceLine build the offer, ReadAndTake parses the answer and Take presses the button.
 * shownStep_, idleView_, promptedWindow_ and prompted_ stop text from being printed again when
 * nothing changed. Once input ends, interactive_ stays false and every answer is chosen without a
 * person.
 */
#include "ui/console/console_backend.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "ui/control.h"
#include "ui/form.h"
#include "ui/popup_notice.h"
#include "ui/text_metrics.h"

namespace ui::console {
namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, such as those of
    // UTF-8 text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

ConsoleBackend::ConsoleBackend(os::Clock& clock, std::ostream& out, TerminalInput& input)
    : ModelBackend(clock), out_(out), input_(input), interactive_(input.Interactive()) {}

void ConsoleBackend::PrintText(const std::string& text) {
    // A lone CR breaks a line in a window; on a terminal it would overwrite it.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out_ << "  " << line << "\n";
            line.clear();
            // A CR followed by an LF counts as one break: a\r\nb\rc prints three indented lines,
            // a, b and c.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    // The last piece is always printed, so text that ends in a break gives one empty indented
    // line.
    out_ << "  " << line << "\n";
}

std::vector<ConsoleBackend::Choice> ConsoleBackend::ChoicesOf(Window& window) {
    std::vector<Choice> choices;
    if (window.box != nullptr) {
        for (MessageResult button : ButtonsOf(window.box->buttons)) choices.push_back({ToString(button), button, nullptr});
        return choices;
    }
    Button* preferred = DefaultButtonOf(*window.form);
    for (Control* control : window.form->Controls()) {
        auto* button = dynamic_cast<Button*>(control);
        if (button == nullptr || !button->Showing() || !button->Enabled()) continue;
        Choice choice{StripAccelerators(button->Caption()), MessageResult::None, button};
        // The default button goes first, so choice 1 presses it.
        if (button == preferred) choices.insert(choices.begin(), choice);
        else choices.push_back(choice);
    }
    return choices;
}

const ConsoleBackend::Choice& ConsoleBackend::NobodysChoice(Window& window, const std::vector<Choice>& choices) {
    if (window.form != nullptr) {
        const Button* answer = NobodysAnswerOf(*window.form);
        for (const Choice& choice : choices) {
            if (choice.button != nullptr && choice.button == answer) return choice;
        }
    }
    // Returns the button NobodysAnswerOf names when it is among the choices, else the first
    // choice; choices must not be empty.
    return choices.front();
}

std::string ConsoleBackend::ShowingLabels(const Form& form) {
    std::string text;
    for (const Control* control : form.Controls()) {
        const auto* label = dynamic_cast<const Label*>(control);
        if (label != nullptr && label->Showing() && !label->Caption().empty()) text += label->Caption() + "\n";
    }
    return text;
}

// A leading form (a wizard) on top: its page is printed when it changes, and its buttons offered.
bool ConsoleBackend::InteractLeadingForm() {
    if (OpenWindows().empty()) return false;
    Window& window = *OpenWindows().back();
    if (window.form == nullptr || window.modal || !window.form->LeadsUser()) return false;
    const std::vector<Choice> choices = ChoicesOf(window);
    const std::string step = ShowingLabels(*window.form);
    if (step != shownStep_) {
        shownStep_ = step;
        out_ << "=== " << window.form->Caption() << " (" << window.form->ClassName() << ") ===\n";
        // The trailing newline is dropped so PrintText adds no empty line; a page whose text has
        // not changed is not printed again.
        PrintText(step.empty() ? step : step.substr(0, step.size() - 1));
        out_.flush();
    }
    // A page without usable buttons is left to the rest of the idle turn.
    if (choices.empty()) return false;
    if (!interactive_) {
        const Choice& choice = NobodysChoice(window, choices);
        out_ << "  (no terminal: " << choice.label << ")\n";
        Take(window, choice);
        return true;
    }
    Interact(window);
    return true;
}

void ConsoleBackend::Opened(Window& window) {
    if (window.box != nullptr) {
        out_ << "=== " << window.box->caption << " ===\n";
        PrintText(window.box->text);
        return;
    }
    // Recording the page here stops InteractLeadingForm from printing it a second time right after
    // it opens.
    if (window.form->LeadsUser()) shownStep_ = ShowingLabels(*window.form);
    out_ << "=== " << window.form->Caption() << " (" << window.form->ClassName() << ") ===\n";
    for (const Control* control : window.form->Controls()) {
        const auto* label = dynamic_cast<const Label*>(control);
        if (label != nullptr && label->Showing() && !label->Caption().empty()) PrintText(label->Caption());
    }
    out_.flush();
}

void ConsoleBackend::Closed(Window& window) {
    // The pointer is forgotten on close so that a later window at the same address still gets its
    // prompt printed.
    if (&window == promptedWindow_) promptedWindow_ = nullptr;
    const MessageResult result = window.box != nullptr ? window.boxResult : window.form->GetModalResult();
    out_ << "--- " << window.Caption() << ": " << ToString(result)
         << (window.closedBy == ClosedBy::Program ? " (closed automatically)" : "") << "\n";
    out_.flush();
}

void ConsoleBackend::Popped(PopupNotice& notice) {
    out_ << "*** " << notice.text << "\n";
    out_.flush();
}

void ConsoleBackend::Take(Window& window, const Choice& choice) {
    if (window.box != nullptr) {
        PressBoxButton(window, choice.boxButton);
    } else {
        choice.button->Click();
    }
}

void ConsoleBackend::CloseByUser(Window& window) {
    const bool closed = window.box != nullptr ? CloseBoxByUser(window) : window.form->CloseByUser();
    if (!closed) out_ << "  (this window cannot be closed)\n";
}

void ConsoleBackend::AnswerByDefault(Window& window, const std::vector<Choice>& choices) {
    // window.record counts the default answers given to this window.
    if (window.form != nullptr && window.record > 0) {
        // Each call raises record. The first call presses the chosen button. If the form is still
        // open, the second call closes it as the program. A third call throws.
        if (window.record > 1) throw std::runtime_error("the window \"" + window.Caption() + "\" cannot be answered");
        ++window.record;
        out_ << "  (no terminal: closed)\n";
        window.closedBy = ClosedBy::Program;
        window.form->Close();
        return;
    }
    ++window.record;
    if (choices.empty()) {
        if (window.form == nullptr) throw std::runtime_error("a box without buttons");
        // A form without choices sets record to 1, so the recursive call closes it at once.
        window.record = 1;
        AnswerByDefault(window, choices);
        return;
    }
    const Choice& choice = NobodysChoice(window, choices);
    out_ << "  (no terminal: " << choice.label << ")\n";
    Take(window, choice);
}

bool ConsoleBackend::InteractIdle() {
    if (InteractLeadingForm()) return true;
    Window* waiting = nullptr;
    // The last visible non-modal form with choices in the list is the one offered.
    for (Window* window : OpenWindows()) {
        if (window->modal || window->form == nullptr || !window->form->Visible()) continue;
        if (!ChoicesOf(*window).empty()) waiting = window;
    }
    if (waiting == nullptr) return false;
    if (!interactive_) {
        out_ << "--- " << waiting->Caption() << ": no terminal, closed\n";
        out_.flush();
        waiting->closedBy = ClosedBy::Program;
        waiting->form->Close();
        return true;
    }
    // The window is printed again only when what it shows has changed (timers tick meanwhile).
    std::string view = "=== " + waiting->Caption() + " ===\n";
    for (const Control* control : waiting->form->Controls()) {
        if (const auto* label = dynamic_cast<const Label*>(control); label != nullptr) {
            if (label->Showing() && !label->Caption().empty()) view += "  " + label->Caption() + "\n";
        } else if (const auto* list = dynamic_cast<const ComboBox*>(control); list != nullptr && list->Showing()) {
            for (std::size_t i = 0; i < list->Items().size(); ++i) {
                // Items are numbered from #1, the form SelectLine reads, and the selected item is
                // marked *.
                view += std::string("  ") + (static_cast<int>(i) == list->ItemIndex() ? "*" : " ") + "#" +
                        std::to_string(i + 1) + " " + list->Items()[i] + "\n";
            }
        }
    }
    const std::vector<Choice> choices = ChoicesOf(*waiting);
    view += ChoiceLine(*waiting, choices);
    if (view != idleView_) {
        idleView_ = view;
        out_ << view << "> ";
        out_.flush();
    }
    // An answer clears the view, so the window is printed again on the next turn; a timeout keeps
    // it.
    if (!ReadAndTake(*waiting, choices)) idleView_.clear();
    return true;
}

// "#N" selects line N of the window's first list, as a click on it would. False when the answer
// is no such selection.
bool ConsoleBackend::SelectLine(Window& window, const std::string& answer) {
    // Takes "#" followed by one to three digits; the first showing list gets it, so "#3" selects
    // item index 2. A number outside the list prints ? but still counts as handled.
    if (window.form == nullptr || answer.size() < 2 || answer.size() > 4 || answer[0] != '#') return false;
    if (!std::all_of(answer.begin() + 1, answer.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    const int line = std::stoi(answer.substr(1));
    for (Control* control : window.form->Controls()) {
        auto* list = dynamic_cast<ComboBox*>(control);
        if (list == nullptr || !list->Showing()) continue;
        if (line < 1 || !list->SelectByUser(line - 1)) out_ << "  ?\n";
        return true;
    }
    // With no showing list, the answer goes on to the other kinds of reply.
    return false;
}

void ConsoleBackend::Interact(Window& window) {
    const std::vector<Choice> choices = ChoicesOf(window);
    if (!interactive_) {
        AnswerByDefault(window, choices);
        return;
    }
    // The choices are printed once, and again only after an answer or when they changed: the
    // timers that tick while the prompt waits (the monitor's every second) change nothing here.
    const std::string prompt = ChoiceLine(window, choices);
    if (&window != promptedWindow_ || prompt != prompted_) {
        out_ << prompt << "> ";
        out_.flush();
        promptedWindow_ = &window;
        prompted_ = prompt;
    }
    // After an answer the prompt is printed again even if unchanged; a timeout keeps it.
    if (!ReadAndTake(window, choices)) promptedWindow_ = nullptr;
}

// The numbered choices, and "x" only where closing the window works.
std::string ConsoleBackend::ChoiceLine(const Window& window, const std::vector<Choice>& choices) const {
    std::string line;
    for (std::size_t i = 0; i < choices.size(); ++i) line += "  [" + std::to_string(i + 1) + "] " + choices[i].label;
    // A box is closable when CloseResultOf gives it a result. An OK/Cancel box gets "[x] close"; a
    // Yes/No box does not.
    const bool closable = window.box != nullptr ? CloseResultOf(window.box->buttons) != MessageResult::None
                                                : window.form->ClosableByUser();
    if (closable) line += "  [x] close";
    return line + "\n";
}

bool ConsoleBackend::ReadAndTake(Window& window, const std::vector<Choice>& choices) {
    const std::optional<std::uint64_t> next = Timers().MsUntilNext();
    std::string line;
    // The read waits at most until the next timer is due, or without limit when no timer is set.
    switch (input_.ReadLine(line, next ? *next : UINT64_MAX)) {
        // Returning true tells the caller that nothing was answered, so its printed prompt stands.
        case TerminalInput::Read::Timeout: Timers().SleepToNext(UINT64_MAX, PostedSeen()); return true;
        case TerminalInput::Read::End:
            // From here on, every window is answered without a person.
            interactive_ = false;
            // A window that is not modal is closed by the next idle turn, never pressed.
            if (window.modal) AnswerByDefault(window, choices);
            return false;
        case TerminalInput::Read::Line: break;
    }
    if (line.empty()) {
        // Enter presses a box's, dialog's or wizard page's default button; on any other window
        // that is not modal (the main window, whose default starts an update) it does nothing.
        const bool leads = window.form != nullptr && window.form->LeadsUser();
        if ((window.modal || leads) && !choices.empty()) Take(window, choices.front());
        return false;
    }
    const std::string answer = Lower(line);
    // The order matters: a list line, then x, then a number, then a label prefix. So a button
    // whose label starts with x is never chosen by x alone.
    if (SelectLine(window, answer)) return false;
    if (answer == "x") {
        CloseByUser(window);
        return false;
    }
    // Takes up to three digits, counted from 1; a number outside the choices falls through to the
    // label match.
    if (answer.size() <= 3 && std::all_of(answer.begin(), answer.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const std::size_t index = std::stoul(answer);
        if (index >= 1 && index <= choices.size()) {
            Take(window, choices[index - 1]);
            return false;
        }
    }
    for (const Choice& choice : choices) {
        // Matches a case-insensitive prefix, and the first match wins: "y" takes "Yes". The empty
        // answer was handled above, so it never matches every label.
        if (Lower(choice.label).rfind(answer, 0) == 0) {
            Take(window, choice);
            return false;
        }
    }
    out_ << "  ?\n";
    return false;
}

}  // namespace ui::console
