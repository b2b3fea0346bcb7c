/*
 * Turns the model's enumerations into display names and picks the result a message box reports
 * when it is closed without a button. Each switch lists every enumerator. A value outside the
 * enumeration falls through to "?" or to None.
 */
#include "ui/types.h"

#include "ui/backend.h"

namespace ui {

const char* ToString(ModalResult result) {
    switch (result) {
        case ModalResult::None: return "None";
        // The Ok result and the Ok button set print as upper-case "OK"; the other names are the
        // enumerator names.
        case ModalResult::Ok: return "OK";
        case ModalResult::Cancel: return "Cancel";
        case ModalResult::Abort: return "Abort";
        case ModalResult::Retry: return "Retry";
        case ModalResult::Ignore: return "Ignore";
        case ModalResult::Yes: return "Yes";
        case ModalResult::No: return "No";
    }
    return "?";
}

const char* ToString(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return "OK";
        case MessageButtons::OkCancel: return "OK/Cancel";
        case MessageButtons::YesNo: return "Yes/No";
        case MessageButtons::YesNoCancel: return "Yes/No/Cancel";
        case MessageButtons::RetryCancel: return "Retry/Cancel";
        case MessageButtons::AbortRetryIgnore: return "Abort/Retry/Ignore";
    }
    return "?";
}

const char* ToString(StockIcon icon) {
    switch (icon) {
        case StockIcon::None: return "none";
        case StockIcon::Information: return "information";
        case StockIcon::Warning: return "warning";
        case StockIcon::Error: return "error";
        case StockIcon::Question: return "question";
    }
    return "?";
}

// An OK-only box gives Ok and any set with Cancel gives Cancel; Yes/No and Abort/Retry/Ignore have
// neither and give None.
MessageResult CloseResultOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return MessageResult::Ok;
        case MessageButtons::OkCancel:
        case MessageButtons::YesNoCancel:
        case MessageButtons::RetryCancel: return MessageResult::Cancel;
        case MessageButtons::YesNo:
        case MessageButtons::AbortRetryIgnore: return MessageResult::None;
    }
    return MessageResult::None;
}

}  // namespace ui
