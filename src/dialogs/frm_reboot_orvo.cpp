#include "dialogs/frm_reboot_orvo.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

// Builds a restart notice whose single button asks the operating system to reboot through system_.
// That button never ends the form itself: its modal result is cleared and no button takes Escape.
// The form is set to stay on top from construction and is raised again on show, after FitToTexts
// has fitted it to the current texts. SetTexts replaces all four captions and, for Japanese,
// switches three controls to the Japanese font.
TRebootOrvo::TRebootOrvo(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system)
    : ui::Form(backend, "TRebootOrvo", "RebootOrvo", owner),
      Label1(*this, "Label1"),
      Image1(*this, "Image1"),
      Label2(*this, "Label2"),
      cmdRebootOrvoNow(*this, "cmdRebootOrvoNow"),
      system_(system) {
    DesignDialog(*this, common::Str(TextId::RebootCaption, Language::English), ui::BorderStyle::Dialog, 0,
                 ui::FormPosition::OwnerFormCenter, 400, 130);
    SetStyle(ui::FormStyle::StayOnTop);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Information);
    Design(Label1, {64, 16, 0, 0}, common::Str(TextId::RebootOrvoLabel1, Language::English), DesignFont(true));
    Label2.SetWordWrap(true);
    // Only Label2 wraps. At left 64 and width 320 its text stays within 384, inside the 400-wide
    // client area.
    Design(Label2, {64, 40, 320, 0}, common::Str(TextId::RebootOrvoLabel2, Language::English), DesignFont(true));
    cmdRebootOrvoNow.SetKind(ui::ButtonKind::Yes);
    cmdRebootOrvoNow.SetModalResult(ui::ModalResult::None);
    // Left 160 with width 80 centres the button on the 400-wide client area: 160 + 40 = 200.
    Design(cmdRebootOrvoNow, {160, 92, 80, 25}, common::Str(TextId::RebootOrvoNow, Language::English), DesignFont(true));
    cmdRebootOrvoNow.SetHint(common::Str(TextId::RebootOrvoNowHint, Language::English));
    cmdRebootOrvoNow.OnClick = [this] { cmdRebootOrvoNowClick(); };
    OnShow = [this] { FormShow(); };
}

void TRebootOrvo::SetTexts(int language) {
    const Language lang = common::LanguageOf(language);
    SetCaption(common::Str(TextId::RebootCaption, lang));
    Label1.SetCaption(common::Str(TextId::RebootOrvoLabel1, lang));
    Label2.SetCaption(common::Str(TextId::RebootOrvoLabel2, lang));
    cmdRebootOrvoNow.SetCaption(common::Str(TextId::RebootOrvoNow, lang));
    if (lang == Language::Japanese) {
        UseJapaneseFont(Label1, 9);
        UseJapaneseFont(Label2, 9);
        UseJapaneseFont(cmdRebootOrvoNow, 8);
    }
}

void TRebootOrvo::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

void TRebootOrvo::cmdRebootOrvoNowClick() { common::OSInfo(system_).Reboot(); }

}  // namespace dialogs
