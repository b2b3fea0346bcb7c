/*
 * Builds the shared notice shape and its two variants, which differ only in class name, form name
 * and the text id of the label. The constructor lays out the English texts. SetTexts later puts
 * the caption, label and button into the run's language. FormShow fits the form to those texts and
 * makes it topmost each time it is shown.
 */
#include "dialogs/notice_form.h"

#include <utility>

#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

NoticeForm::NoticeForm(ui::Backend& backend, std::string className, std::string name, ui::Form* owner,
                       common::TextId text)
    : ui::Form(backend, std::move(className), std::move(name), owner),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      cmdOK(*this, "cmdOK"),
      text_(text) {
    const Language en = Language::English;
    DesignDialog(*this, common::Str(TextId::CaptionFirmwareUpdater, en), ui::BorderStyle::Dialog, ui::kSystemMenu,
                 ui::FormPosition::OwnerFormCenter, 360, 110);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Information);
    Label1.SetWordWrap(true);
    Design(Label1, {64, 16, 280, 0}, common::Str(text_, en), DesignFont(true));
    Design(cmdOK, {142, 72, 75, 25}, common::Str(TextId::ButtonOk, en), DesignFont());
    cmdOK.SetDefault(true);
    cmdOK.SetCancel(true);  // OK is the only way out: Escape takes it too
    cmdOK.SetModalResult(ui::ModalResult::Ok);
    OnShow = [this] { FormShow(); };
}

void NoticeForm::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(UpdaterCaption(lang, Owner()));
    Label1.SetCaption(common::Str(text_, lang));
    cmdOK.SetCaption(common::Str(TextId::ButtonOk, lang));
    // Japanese gets its own font, 9 points for the label and 10 for the button, and other
    // languages keep the design fonts.
    if (lang == Language::Japanese) {
        UseJapaneseFont(Label1, 9);
        UseJapaneseFont(cmdOK, 10);
    }
}

// Fitting runs on show so it sees the texts that SetTexts set last.
void NoticeForm::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

TMostUpdate::TMostUpdate(ui::Backend& backend, ui::Form* owner)
    : NoticeForm(backend, "TMostUpdate", "MostUpdate", owner, TextId::MostUpdateText) {}

TNoProperDrive::TNoProperDrive(ui::Backend& backend, ui::Form* owner)
    : NoticeForm(backend, "TNoProperDrive", "NoProperDrive", owner, TextId::NoProperDriveText) {}

}  // namespace dialogs
