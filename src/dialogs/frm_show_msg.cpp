/*
 * Builds the continue question whose width follows its label. SizeToLabel derives the form width
 * from the icon and label widths and recentres both buttons. It runs at the end of construction
 * and again after SetTexts. Yes and No end the form through their modal results, and their
 * handlers report the choice into answer via AnswerAndClose. FormShow here does not call
 * FitToTexts.
 */
#include "dialogs/frm_show_msg.h"

#include "common/editions.h"
#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TShowMsg::TShowMsg(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TShowMsg", "ShowMsg", owner),
      lblShowMsg(*this, "lblShowMsg"),
      Image1(*this, "Image1"),
      cmdYes(*this, "cmdYes"),
      cmdNo(*this, "cmdNo") {
    const Language en = Language::English;
    DesignDialog(*this, common::Str(TextId::ShowMsgCaptionDesign, en), ui::BorderStyle::Dialog, ui::kSystemMenu,
                 ui::FormPosition::OwnerFormCenter, 330, 100);
    Image1.SetBounds({12, 12, 32, 32});
    Image1.SetIcon(ui::StockIcon::Warning);
    Design(lblShowMsg, {56, 16, 0, 0}, common::Str(TextId::ShowMsgTextDesign, en), DesignFont());
    // Both buttons start at left 0; SizeToLabel gives them their real positions.
    Design(cmdYes, {0, 64, 75, 25}, common::Str(TextId::ShowMsgYes, en), DesignFont());
    cmdYes.SetDefault(true);
    cmdYes.SetModalResult(ui::ModalResult::Yes);
    Design(cmdNo, {0, 64, 75, 25}, common::Str(TextId::ShowMsgNo, en), DesignFont());
    cmdNo.SetCancel(true);
    cmdNo.SetModalResult(ui::ModalResult::No);
    cmdYes.OnClick = [this] { cmdYesClick(); };
    cmdNo.OnClick = [this] { cmdNoClick(); };
    OnShow = [this] { FormShow(); };
    SizeToLabel();
}

void TShowMsg::SetTexts(int language, int edition) {
    if (common::EditionOf(edition).showMessageTexts) {
        const Language lang = common::LanguageOf(language);
        SetCaption(common::Str(TextId::ShowMsgCaption, lang));
        lblShowMsg.SetCaption(common::Str(TextId::ShowMsgText, lang));
        cmdYes.SetCaption(common::Str(TextId::ShowMsgYes, lang));
        cmdNo.SetCaption(common::Str(TextId::ShowMsgNo, lang));
        if (lang == Language::Japanese) {
            UseJapaneseFont(lblShowMsg, 9);
            UseJapaneseFont(cmdYes, 8);
            UseJapaneseFont(cmdNo, 8);
        } else if (lang == Language::English && common::EditionOf(edition).big5ShowMessage) {
            ui::Font font = lblShowMsg.GetFont();
            font.charset = ui::kChineseBig5Charset;
            font.size = 9;
            lblShowMsg.SetFont(font);
        }
    }
    SizeToLabel();
}

void TShowMsg::SizeToLabel() {
    // Example: a 32-wide icon and a 200-wide label give a width of 32 + 200 + 34 = 266. Yes then
    // sits at 133 - 75 - 5 = 53 and No at 138, leaving 10 pixels around the middle.
    SetWidth(Image1.Width() + lblShowMsg.Width() + 34);
    cmdYes.SetLeft(Width() / 2 - cmdYes.Width() - 5);
    cmdNo.SetLeft(Width() / 2 + 5);
}

void TShowMsg::FormShow() { MakeTopmost(); }

void TShowMsg::cmdYesClick() { AnswerAndClose(*this, answer, true); }

void TShowMsg::cmdNoClick() { AnswerAndClose(*this, answer, false); }

}  // namespace dialogs
