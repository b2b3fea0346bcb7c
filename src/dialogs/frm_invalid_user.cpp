/*
 * Builds the not-an-administrator notice in English and lets SetTexts replace its texts for
 * another language. On show it is fitted to those texts and raised to the top. It has one button
 * and no OnClick handler: cmdOK's modal result alone ends the form, and no answer slot is written.
 */
#include "dialogs/frm_invalid_user.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TInvalidUser::TInvalidUser(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TInvalidUser", "InvalidUser", owner),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      Image1(*this, "Image1"),
      cmdOK(*this, "cmdOK") {
    const Language en = Language::English;
    DesignDialog(*this, common::Str(TextId::CaptionFirmwareUpdater, en), ui::BorderStyle::Dialog, ui::kSystemMenu,
                 ui::FormPosition::OwnerFormCenter, 380, 130);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Error);
    Label1.SetWordWrap(true);
    Design(Label1, {64, 16, 300, 0}, common::Str(TextId::InvalidUserLabel1, en), DesignFont(true));
    Label2.SetWordWrap(true);
    Design(Label2, {64, 48, 300, 0}, common::Str(TextId::InvalidUserLabel2, en), DesignFont(true));
    // Left 152 with width 75 centres the single button on the 380-wide client area: 152 + 37.5 =
    // 189.5, about 380 / 2 = 190.
    Design(cmdOK, {152, 92, 75, 25}, common::Str(TextId::ButtonOk, en), DesignFont());
    cmdOK.SetDefault(true);
    cmdOK.SetCancel(true);  // OK is the only way out: Escape takes it too
    cmdOK.SetModalResult(ui::ModalResult::Ok);
    OnShow = [this] { FormShow(); };
}

void TInvalidUser::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(UpdaterCaption(lang, Owner()));
    Label1.SetCaption(common::Str(TextId::InvalidUserLabel1, lang));
    // In this case Label2 is hidden rather than given a caption, so it keeps its English design
    // text. For Japanese, both labels and the button still get the Japanese font below.
    if (lang == Language::TraditionalChinese) {
        Label2.SetVisible(false);
    } else {
        Label2.SetCaption(common::Str(TextId::InvalidUserLabel2, lang));
    }
    cmdOK.SetCaption(common::Str(TextId::ButtonOk, lang));
    if (lang == Language::Japanese) {
        UseJapaneseFont(Label1, 9);
        UseJapaneseFont(Label2, 9);
        UseJapaneseFont(cmdOK, 10);
    }
}

void TInvalidUser::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

}  // namespace dialogs
