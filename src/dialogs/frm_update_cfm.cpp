/*
 * Builds the update confirmation: a wrapping heading above a group box. The labels created with
 * &GroupBox1 as container form column headings, a row label, the old and new revision labels and
 * an arrow between them. SetTexts translates the caption, the five fixed labels and both buttons,
 * but leaves lblOldFW, Label8 and lblNewFW untouched. The button handlers pass the choice to
 * AnswerAndClose with answer. On show the form is fitted to its texts and raised.
 */
#include "dialogs/frm_update_cfm.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TUpdateCfm::TUpdateCfm(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TUpdateCfm", "UpdateCfm", owner),
      Label1(*this, "Label1"),
      GroupBox1(*this, "GroupBox1"),
      Label2(*this, "Label2", &GroupBox1),
      Label3(*this, "Label3", &GroupBox1),
      Label4(*this, "Label4", &GroupBox1),
      Label5(*this, "Label5", &GroupBox1),
      lblOldFW(*this, "lblOldFW", &GroupBox1),
      Label8(*this, "Label8", &GroupBox1),
      lblNewFW(*this, "lblNewFW", &GroupBox1),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel") {
    const Language en = Language::English;
    DesignDialog(*this, common::Str(TextId::UpdateCfmCaption, en), ui::BorderStyle::Single, 0,
                 ui::FormPosition::OwnerFormCenter, 400, 220);
    Label1.SetWordWrap(true);
    // Label1 wraps within 376 pixels, the same width as the group box, running from left 12 to 388
    // of the 400-wide client area.
    Design(Label1, {12, 8, 376, 0}, common::Str(TextId::UpdateCfmLabel1, en), DesignFont(true));
    GroupBox1.SetBounds({12, 60, 376, 110});
    ui::Font underlined = DesignFont(true);
    underlined.underline = true;
    Design(Label2, {12, 16, 0, 0}, common::Str(TextId::UpdateCfmLabel2, en), underlined);
    // Label3 and Label4 use lefts 120 and 240, the same as lblOldFW and lblNewFW below them, so
    // each revision lines up under its heading.
    Design(Label3, {120, 40, 0, 0}, common::Str(TextId::UpdateCfmLabel3, en), DesignFont());
    Design(Label4, {240, 40, 0, 0}, common::Str(TextId::UpdateCfmLabel4, en), DesignFont());
    Design(Label5, {12, 70, 0, 0}, common::Str(TextId::UpdateCfmLabel5, en), DesignFont());
    ui::Font navyBold = DesignFont(true);
    navyBold.color = ui::kNavy;
    Design(lblOldFW, {120, 70, 0, 0}, common::Str(TextId::UpdateCfmRevisionDesign, en), navyBold);
    Design(Label8, {190, 70, 0, 0}, common::Str(TextId::UpdateCfmArrow, en), DesignFont());
    Design(lblNewFW, {240, 70, 0, 0}, common::Str(TextId::UpdateCfmRevisionDesign, en), navyBold);
    cmdOK.SetKind(ui::ButtonKind::Ok);
    // Buttons 85 wide at 110 and 205 leave a 10-pixel gap from 195 to 205, centred on 200, the
    // middle of the 400-wide form.
    Design(cmdOK, {110, 182, 85, 25}, common::Str(TextId::UpdateCfmUpdate, en), DesignFont());
    cmdCancel.SetKind(ui::ButtonKind::Cancel);
    Design(cmdCancel, {205, 182, 85, 25}, common::Str(TextId::ButtonCancel, en), DesignFont());
    cmdOK.OnClick = [this] { cmdOKClick(); };
    cmdCancel.OnClick = [this] { cmdCancelClick(); };
    OnShow = [this] { FormShow(); };
}

void TUpdateCfm::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(common::Str(TextId::UpdateCfmCaption, lang));
    // labels and ids are parallel arrays: ids[i] is the text for labels[i]. The loop bound of 5
    // has to change together with both arrays.
    ui::Label* labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    const TextId ids[] = {TextId::UpdateCfmLabel1, TextId::UpdateCfmLabel2, TextId::UpdateCfmLabel3,
                          TextId::UpdateCfmLabel4, TextId::UpdateCfmLabel5};
    for (int i = 0; i < 5; ++i) {
        labels[i]->SetCaption(common::Str(ids[i], lang));
        if (lang == Language::Japanese) UseJapaneseFont(*labels[i], 9);
    }
    cmdOK.SetCaption(common::Str(TextId::UpdateCfmUpdate, lang));
    cmdCancel.SetCaption(common::Str(TextId::ButtonCancel, lang));
    if (lang == Language::Japanese) {
        UseJapaneseFont(cmdOK, 8);
        UseJapaneseFont(cmdCancel, 8);
    }
}

void TUpdateCfm::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

void TUpdateCfm::cmdOKClick() { AnswerAndClose(*this, answer, true); }

void TUpdateCfm::cmdCancelClick() { AnswerAndClose(*this, answer, false); }

}  // namespace dialogs
