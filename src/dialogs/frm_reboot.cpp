/*
 * Builds the restart-after-update notice. Its "Now" button asks the operating system to reboot
 * through the SystemAccess held in system_. "Later" has no OnClick handler here; its behaviour
 * comes from its Close kind and the Escape binding. SetTexts replaces the English design texts and
 * fonts, and FormShow fits the form to them and raises it.
 */
#include "dialogs/frm_reboot.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TReboot::TReboot(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system)
    : ui::Form(backend, "TReboot", "Reboot", owner),
      Label1(*this, "Label1"),
      Image1(*this, "Image1"),
      Label2(*this, "Label2"),
      cmdRebootLater(*this, "cmdRebootLater"),
      cmdRebootNow(*this, "cmdRebootNow"),
      system_(system) {
    // Border icons are 0 here, whereas the owner-centred question dialogs pass kSystemMenu.
    DesignDialog(*this, common::Str(TextId::RebootCaption, Language::English), ui::BorderStyle::Dialog, 0,
                 ui::FormPosition::OwnerFormCenter, 360, 120);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Warning);
    ui::Font navyBold = DesignFont(true);
    navyBold.color = ui::kNavy;
    Design(Label1, {64, 16, 0, 0}, common::Str(TextId::RebootLabel1, Language::English), navyBold);
    ui::Font navy = DesignFont();
    navy.color = ui::kNavy;
    Design(Label2, {64, 40, 0, 0}, common::Str(TextId::RebootLabel2Design, Language::English), navy);

    cmdRebootLater.SetKind(ui::ButtonKind::Close);
    cmdRebootLater.SetCancel(true);  // Escape: later
    Design(cmdRebootLater, {96, 80, 80, 25}, common::Str(TextId::RebootLaterDesign, Language::English), DesignFont(true));
    cmdRebootLater.SetHint(common::Str(TextId::RebootLaterHint, Language::English));
    cmdRebootNow.SetKind(ui::ButtonKind::Yes);
    // ModalResult None stops a click on "Now" from ending the modal form, so the form stays open
    // while the reboot is requested.
    cmdRebootNow.SetModalResult(ui::ModalResult::None);
    Design(cmdRebootNow, {184, 80, 80, 25}, common::Str(TextId::RebootNowDesign, Language::English), DesignFont(true));
    cmdRebootNow.SetHint(common::Str(TextId::RebootNowHint, Language::English));
    cmdRebootNow.OnClick = [this] { cmdRebootNowClick(); };
    OnShow = [this] { FormShow(); };
}

void TReboot::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(common::Str(TextId::RebootCaption, lang));
    Label1.SetCaption(common::Str(TextId::RebootLabel1, lang));
    // Japanese has no text of its own for the second label: the design text stays.
    if (lang != Language::Japanese) Label2.SetCaption(common::Str(TextId::RebootLabel2, lang));
    cmdRebootLater.SetCaption(common::Str(TextId::RebootLater, lang));
    cmdRebootNow.SetCaption(common::Str(TextId::RebootNow, lang));
    // Label2 gets no Japanese font, because for Japanese it keeps its English design text.
    if (lang == Language::Japanese) {
        UseJapaneseFont(Label1, 9);
        UseJapaneseFont(cmdRebootLater, 8);
        UseJapaneseFont(cmdRebootNow, 8);
    }
}

void TReboot::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

// The system is going down; when the restart fails nothing is reported and the form stays open
// for "Later" or the automatic closing.
void TReboot::cmdRebootNowClick() { common::OSInfo(system_).Reboot(); }

}  // namespace dialogs
