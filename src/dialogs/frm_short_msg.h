#pragma once
// TShortMsg: the "Please wait..." banner shown, not modally, while the port back-end creates its
// service and scans the ports. Its creator shows it, lets it repaint, works, and destroys it.

#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TShortMsg final : public ui::Form {
public:
    TShortMsg(ui::Backend& backend, ui::Form* owner);

    ui::Label Label1;

    void FormShow();
};

}  // namespace dialogs
