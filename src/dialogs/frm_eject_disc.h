#pragma once
// TEjectDisc: "a disc is in the drive — eject it?" in editions 1, 9 and 11. OK writes 1 into the
// answer slot, Cancel writes 0.

#include "ui/answer_slot.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TEjectDisc final : public ui::Form {
public:
    TEjectDisc(ui::Backend& backend, ui::Form* owner);

    ui::Image Image1;
    ui::Label Label1;
    ui::Label Label2;
    ui::Button cmdOK;
    ui::Button cmdCancel;

    ui::AnswerSlot answer;

    void SetTexts(int language);

    void FormShow();
    void cmdOKClick();
    void cmdCancelClick();
};

}  // namespace dialogs
