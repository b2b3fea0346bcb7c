#pragma once
// TShowMsg: "the drive already has this firmware or a newer one — continue?". Its texts depend on
// the language and the edition; after the texts are set the form is sized to its label. Yes
// writes 1 into the answer slot, No writes 0; closed otherwise (the automatic closing) the
// caller's pre-set answer stands.

#include "ui/answer_slot.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TShowMsg final : public ui::Form {
public:
    TShowMsg(ui::Backend& backend, ui::Form* owner);

    ui::Label lblShowMsg;
    ui::Image Image1;
    ui::Button cmdYes;
    ui::Button cmdNo;

    ui::AnswerSlot answer;

    // Editions 0, 1, 2, 5, 8, 9, 10 and 11 get the texts of the language; the others keep the
    // design texts. Either way the form is then sized to the label.
    void SetTexts(int language, int edition);

    void FormShow();
    void cmdYesClick();
    void cmdNoClick();

private:
    void SizeToLabel();
};

}  // namespace dialogs
