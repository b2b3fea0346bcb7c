#pragma once
// TfrmVantorWebSilent: the borderless message form through which edition 15 reports its
// results. The caller fills the message; OK closes. The only dialog that is not made topmost.

#include <string>

#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TfrmVantorWebSilent final : public ui::Form {
public:
    TfrmVantorWebSilent(ui::Backend& backend, ui::Form* owner);

    ui::Label Label1;
    ui::Label lblMessage;
    ui::Button btnDone;

    void SetMessage(std::string text) { lblMessage.SetCaption(std::move(text)); }

    void btnDoneClick();
};

}  // namespace dialogs
