/*
 * Builds an English-only pre-update warning with three word-wrapped points beside a warning icon;
 * it has no SetTexts. Update and Cancel hand the choice to AnswerAndClose with answer. On show the
 * form is fitted to its texts and raised.
 */
#include "dialogs/frm_warning.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TfrmWarning::TfrmWarning(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TfrmWarning", "frmWarning", owner),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      Label3(*this, "Label3"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel") {
    const Language en = Language::English;
    DesignDialog(*this, common::Str(TextId::WarningCaption, en), ui::BorderStyle::Sizeable, ui::kDefaultBorderIcons,
                 ui::FormPosition::OwnerFormCenter, 420, 170);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Warning);
    ui::Font verdana = DesignFont(true);
    verdana.name = "Verdana";
    verdana.size = 9;
    ui::Label* labels[] = {&Label1, &Label2, &Label3};
    const TextId ids[] = {TextId::WarningRemoveMedia, TextId::WarningClosePrograms, TextId::WarningDoNotShutDown};
    // The labels are stacked, each 8 pixels below the previous label's height. If the wrapped
    // heights come out as 14, 28 and 14, the tops are 16, 16 + 14 + 8 = 38 and 38 + 28 + 8 = 74.
    int top = 16;
    for (int i = 0; i < 3; ++i) {
        labels[i]->SetWordWrap(true);
        Design(*labels[i], {64, top, 340, 0}, common::Str(ids[i], en), verdana);
        top += labels[i]->Height() + 8;
    }
    cmdOK.SetKind(ui::ButtonKind::Ok);
    // The Update button reuses the UpdateCfmUpdate text of the update confirmation dialog.
    Design(cmdOK, {120, 132, 85, 25}, common::Str(TextId::UpdateCfmUpdate, en), DesignFont());
    cmdCancel.SetKind(ui::ButtonKind::Cancel);
    Design(cmdCancel, {215, 132, 85, 25}, common::Str(TextId::ButtonCancel, en), DesignFont());
    cmdOK.OnClick = [this] { cmdOKClick(); };
    cmdCancel.OnClick = [this] { cmdCancelClick(); };
    OnShow = [this] { FormShow(); };
}

void TfrmWarning::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

void TfrmWarning::cmdOKClick() { AnswerAndClose(*this, answer, true); }

void TfrmWarning::cmdCancelClick() { AnswerAndClose(*this, answer, false); }

}  // namespace dialogs
