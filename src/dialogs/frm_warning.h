#pragma once
// TfrmWarning: the three-point warning before an update in editions 3 and 5 (English only).
// Update writes 1 into the answer slot, Cancel writes 0.

#include "ui/answer_slot.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TfrmWarning final : public ui::Form {
public:
    TfrmWarning(ui::Backend& backend, ui::Form* owner);

    ui::Image Image1;
    ui::Label Label1;
    ui::Label Label2;
    ui::Label Label3;
    ui::Button cmdOK;
    ui::Button cmdCancel;

    ui::AnswerSlot answer;

    void FormShow();
    void cmdOKClick();
    void cmdCancelClick();
};

}  // namespace dialogs
