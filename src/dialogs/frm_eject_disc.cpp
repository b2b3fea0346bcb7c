/*
 * Builds the eject-disc question in its English design and lets SetTexts swap in another
 * language's texts and Japanese fonts. On show, FormShow fits the form to those texts and raises
 * it to the top. Both buttons carry a modal result and an OnClick handler. The handlers pass the
 * choice to AnswerAndClose with the form's answer slot, so the caller reads the result from that
 * slot after the form closes.
 */
#include "dialogs/frm_eject_disc.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TEjectDisc::TEjectDisc(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TEjectDisc", "EjectDisc", owner),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel") {
    const Language en = Language::English;
    // The 380 by 130 client size suits the English texts. FitToTexts enlarges it on show when a
    // translated label wraps onto more lines.
    DesignDialog(*this, common::Str(TextId::CaptionFirmwareUpdater, en), ui::BorderStyle::Dialog, ui::kSystemMenu,
                 ui::FormPosition::OwnerFormCenter, 380, 130);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Warning);
    Label1.SetWordWrap(true);
    Design(Label1, {64, 16, 300, 0}, common::Str(TextId::EjectDiscLabel1, en), DesignFont(true));
    Label2.SetWordWrap(true);
    // Label2 sits at a fixed top of 44, 28 below Label1. A Label1 that wraps further is what
    // FitToTexts must move Label2 down for.
    Design(Label2, {64, 44, 300, 0}, common::Str(TextId::EjectDiscLabel2, en), DesignFont(true));
    Design(cmdOK, {105, 92, 75, 25}, common::Str(TextId::ButtonOk, en), DesignFont());
    cmdOK.SetDefault(true);
    cmdOK.SetModalResult(ui::ModalResult::Ok);
    Design(cmdCancel, {200, 92, 75, 25}, common::Str(TextId::ButtonCancel, en), DesignFont());
    cmdCancel.SetModalResult(ui::ModalResult::Cancel);
    cmdCancel.SetCancel(true);
    cmdOK.OnClick = [this] { cmdOKClick(); };
    cmdCancel.OnClick = [this] { cmdCancelClick(); };
    OnShow = [this] { FormShow(); };
}

// language is the caller's integer code, mapped by LanguageOf. The caption comes from
// UpdaterCaption, so it may follow the owner's title rather than this form's own text.
void TEjectDisc::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(UpdaterCaption(lang, Owner()));
    Label1.SetCaption(common::Str(TextId::EjectDiscLabel1, lang));
    Label2.SetCaption(common::Str(TextId::EjectDiscLabel2, lang));
    cmdOK.SetCaption(common::Str(TextId::ButtonOk, lang));
    cmdCancel.SetCaption(common::Str(TextId::ButtonCancel, lang));
    // The Japanese fonts are applied after the captions. cmdOK takes size 10, while the labels and
    // cmdCancel take 9.
    if (lang == Language::Japanese) {
        UseJapaneseFont(Label1, 9);
        UseJapaneseFont(Label2, 9);
        UseJapaneseFont(cmdOK, 10);
        UseJapaneseFont(cmdCancel, 9);
    }
}

void TEjectDisc::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

void TEjectDisc::cmdOKClick() { AnswerAndClose(*this, answer, true); }

void TEjectDisc::cmdCancelClick() { AnswerAndClose(*this, answer, false); }

}  // namespace dialogs
