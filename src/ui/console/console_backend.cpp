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
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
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
        if (button == preferred) choices.insert(choices.begin(), choice);
        else choices.push_back(choice);
    }
    return choices;
}

std::string ConsoleBackend::ShowingLabels(const Form& form) {
    std::string text;
    for (const Control* control : form.Controls()) {
        const auto* label = dynamic_cast<const Label*>(control);
        if (label != nullptr && label->Showing() && !label->Caption().empty()) text += StripAccelerators(label->Caption()) + "\n";
    }
    return text;
}

bool ConsoleBackend::InteractIdle() {
    if (OpenWindows().empty()) return false;
    Window& window = *OpenWindows().back();
    if (window.form == nullptr || window.modal || !window.form->LeadsUser()) return false;
    const std::vector<Choice> choices = ChoicesOf(window);
    const std::string step = ShowingLabels(*window.form);
    if (step != shownStep_) {
        shownStep_ = step;
        out_ << "=== " << window.form->Caption() << " (" << window.form->ClassName() << ") ===\n";
        PrintText(step.empty() ? step : step.substr(0, step.size() - 1));
        out_.flush();
    }
    if (choices.empty()) return false;
    if (!interactive_) {
        out_ << "  (no terminal: " << choices.front().label << ")\n";
        Take(window, choices.front());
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
    if (window.form->LeadsUser()) shownStep_ = ShowingLabels(*window.form);
    out_ << "=== " << window.form->Caption() << " (" << window.form->ClassName() << ") ===\n";
    for (const Control* control : window.form->Controls()) {
        const auto* label = dynamic_cast<const Label*>(control);
        if (label != nullptr && label->Showing() && !label->Caption().empty()) PrintText(StripAccelerators(label->Caption()));
    }
    out_.flush();
}

void ConsoleBackend::Closed(Window& window) {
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
        window.record = 1;
        AnswerByDefault(window, choices);
        return;
    }
    out_ << "  (no terminal: " << choices.front().label << ")\n";
    Take(window, choices.front());
}

void ConsoleBackend::Interact(Window& window) {
    const std::vector<Choice> choices = ChoicesOf(window);
    if (!interactive_) {
        AnswerByDefault(window, choices);
        return;
    }
    for (std::size_t i = 0; i < choices.size(); ++i) out_ << "  [" << (i + 1) << "] " << choices[i].label;
    out_ << "  [x] close\n> ";
    out_.flush();

    const std::optional<std::uint64_t> next = Timers().MsUntilNext();
    std::string line;
    switch (input_.ReadLine(line, next ? *next : UINT64_MAX)) {
        case TerminalInput::Read::Timeout: Timers().SleepToNext(UINT64_MAX); return;
        case TerminalInput::Read::End:
            interactive_ = false;
            AnswerByDefault(window, choices);
            return;
        case TerminalInput::Read::Line: break;
    }
    if (line.empty()) {
        if (!choices.empty()) Take(window, choices.front());
        return;
    }
    const std::string answer = Lower(line);
    if (answer == "x") {
        CloseByUser(window);
        return;
    }
    if (answer.size() <= 3 && std::all_of(answer.begin(), answer.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const std::size_t index = std::stoul(answer);
        if (index >= 1 && index <= choices.size()) {
            Take(window, choices[index - 1]);
            return;
        }
    }
    for (const Choice& choice : choices) {
        if (Lower(choice.label).rfind(answer, 0) == 0) {
            Take(window, choice);
            return;
        }
    }
    out_ << "  ?\n";
}

}  // namespace ui::console
