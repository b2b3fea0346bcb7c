/*
 * Builds an English-only restart question. It has no SetTexts, so the design captions are the ones
 * shown. "Now" has its modal result cleared and only asks the operating system to reboot through
 * system_. "Later" is a Close-kind button that Escape also triggers. On show the form is fitted to
 * its texts and raised to the top.
 */
#include "dialogs/frm_restart.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TfrmRestart::TfrmRestart(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system)
    : ui::Form(backend, "TfrmRestart", "frmRestart", owner),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      cmdRebootLater(*this, "cmdRebootLater"),
      cmdRebootNow(*this, "cmdRebootNow"),
      system_(system) {
    // Unlike the other dialogs, this one is sizeable, keeps the default border icons and is
    // centred on the screen rather than on its owner.
    DesignDialog(*this, common::Str(TextId::RestartCaption, Language::English), ui::BorderStyle::Sizeable,
                 ui::kDefaultBorderIcons, ui::FormPosition::ScreenCenter, 340, 110);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Question);
    ui::Font verdana = DesignFont(true);
    verdana.name = "Verdana";
    Design(Label1, {64, 16, 0, 0}, common::Str(TextId::RestartLabel1, Language::English), verdana);
    cmdRebootLater.SetKind(ui::ButtonKind::Close);
    cmdRebootLater.SetCancel(true);  // Escape: later
    Design(cmdRebootLater, {80, 72, 80, 25}, common::Str(TextId::RestartLater, Language::English), DesignFont(true));
    cmdRebootLater.SetHint(common::Str(TextId::RebootLaterHint, Language::English));
    cmdRebootNow.SetKind(ui::ButtonKind::Yes);
    cmdRebootNow.SetModalResult(ui::ModalResult::None);
    Design(cmdRebootNow, {180, 72, 80, 25}, common::Str(TextId::RestartNow, Language::English), DesignFont(true));
    cmdRebootNow.SetHint(common::Str(TextId::RebootNowHint, Language::English));
    cmdRebootNow.OnClick = [this] { cmdRebootNowClick(); };
    OnShow = [this] { FormShow(); };
}

void TfrmRestart::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

void TfrmRestart::cmdRebootNowClick() { common::OSInfo(system_).Reboot(); }

}  // namespace dialogs
