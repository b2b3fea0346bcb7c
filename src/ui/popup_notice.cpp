/*
 * Stores the message as the text, counts the showing and asks the form's back-end to show this
 * notice.
 */
#include "ui/popup_notice.h"

#include <utility>

#include "ui/backend.h"
#include "ui/form.h"

namespace ui {

void PopupNotice::Popup(std::string message) {
    text = std::move(message);
    ++timesShown_;
    form_.GetBackend().ShowPopup(*this);
}

}  // namespace ui
