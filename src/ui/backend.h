#pragma once
// What realises the widget model: real windows (Win32), text on a terminal (console), or nothing
// but the model with a scripted user (headless, for tests). Forms and controls call their
// back-end; the program never talks to a back-end's windows directly.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/control.h"
#include "ui/dispatcher.h"
#include "ui/types.h"

namespace ui {

class Form;
class Timer;
class PopupNotice;

struct TextExtent {
    int width = 0;
    int height = 0;
};

// A message box: text, caption, buttons, icon, topmost, and the window it belongs to.
struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    bool topmost = false;
    Form* owner = nullptr;
    // The last `columnLines` lines of `text` are columns padded with spaces for a fixed-pitch
    // font (a drive list): a back-end that draws in a proportional font shows them in a
    // fixed-pitch one.
    int columnLines = 0;
};

// What closing a box with its close box or WM_CLOSE answers: Cancel when it has a Cancel button,
// OK when OK is its only button; a box with neither (Yes/No, Abort/Retry/Ignore) cannot be
// closed that way and keeps waiting (None).
MessageResult CloseResultOf(MessageButtons buttons);

class Backend : public Dispatcher {
public:
    // The size of `text` drawn in `font`; lines break at "\n", "\r" and "\r\n", and, when
    // `wrapWidth` is above 0, at spaces where a line would pass that width. A single "&" marks
    // an accelerator and takes no room ("&&" draws one "&").
    virtual TextExtent MeasureText(std::string_view text, const Font& font, int wrapWidth) = 0;

    // Shows the form modally and returns when it has closed, with its modal result.
    virtual ModalResult ShowModal(Form& form) = 0;
    // Shows or hides a form without waiting (the form's Show and Hide call these).
    virtual void ShowModeless(Form& form) = 0;
    virtual void HideForm(Form& form) = 0;

    // Shows a message box and returns the button pressed (or what a close reports).
    virtual MessageResult ShowMessage(const MessageBoxRequest& request) = 0;

    // Closes every open top-level window (form or box) whose caption is exactly `caption`, as
    // WM_CLOSE does. True when one was found.
    virtual bool CloseWindowByCaption(std::string_view caption) = 0;

    // The form re-applies its position and size with the topmost z-order.
    virtual void MakeTopmost(Form& form) = 0;

    // A timer was enabled, disabled, re-timed or is being destroyed.
    virtual void TimerChanged(Timer& timer) = 0;
    virtual void TimerDestroyed(Timer& timer) = 0;

    // A slide-in notice pops up.
    virtual void ShowPopup(PopupNotice& notice) = 0;

    // A property of a control or form changed; back-ends with windows follow it.
    virtual void ControlChanged(Control& control, Property property) = 0;
    virtual void FormChanged(Form& form) = 0;
    // A control or form is going away.
    virtual void ControlDestroyed(Control& control) = 0;
    virtual void FormDestroyed(Form& form) = 0;

    // Whether a person can answer what this back-end shows: a window on an interactive desktop,
    // a terminal that is still open. False when nobody is there (no terminal, standard input
    // closed, a desktop nobody sees): every box then takes its default answer or waits for ever,
    // so the program must not keep asking.
    virtual bool UserCanAnswer() const = 0;

    // The application's message loop: runs until Terminate was called.
    virtual void Run() = 0;
    // Asks the message loop to end (it ends once control returns to it).
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
};

}  // namespace ui
