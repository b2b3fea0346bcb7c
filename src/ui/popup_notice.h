#pragma once
// The slide-in notice of the main window: a small window that slides in near the taskbar, stays
// for a while and slides out; a click hides it at once.

#include <cstdint>
#include <string>

#include "ui/types.h"

namespace ui {

class Form;

class PopupNotice {
public:
    PopupNotice(Form& form, std::string name) : form_(form), name_(std::move(name)) {}
    PopupNotice(const PopupNotice&) = delete;
    PopupNotice& operator=(const PopupNotice&) = delete;

    const std::string& Name() const { return name_; }
    Form& OwnerForm() const { return form_; }

    std::string text;
    Font font;
    std::uint32_t animationMs = 400;
    std::uint32_t stayMs = 7000;
    bool autoPosition = true;
    bool clickHides = true;

    // Shows the notice with `text` (the back-end animates it and hides it after stayMs).
    void Popup(std::string message);
    int TimesShown() const { return timesShown_; }

private:
    Form& form_;
    std::string name_;
    int timesShown_ = 0;
};

}  // namespace ui
