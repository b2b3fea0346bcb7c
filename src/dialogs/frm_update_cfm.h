#pragma once
// TUpdateCfm: the confirmation before an update in editions 1, 9 and 11, with the current and
// the new firmware revision. Update writes 1 into the answer slot, Cancel writes 0; closed any
// other way the caller's pre-set answer stands.

#include "ui/answer_slot.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TUpdateCfm final : public ui::Form {
public:
    TUpdateCfm(ui::Backend& backend, ui::Form* owner);

    ui::Label Label1;
    ui::GroupBox GroupBox1;
    ui::Label Label2;
    ui::Label Label3;
    ui::Label Label4;
    ui::Label Label5;
    ui::Label lblOldFW;
    ui::Label Label8;
    ui::Label lblNewFW;
    ui::Button cmdOK;
    ui::Button cmdCancel;

    ui::AnswerSlot answer;

    void SetTexts(int language);

    void FormShow();
    void cmdOKClick();
    void cmdCancelClick();
};

}  // namespace dialogs
