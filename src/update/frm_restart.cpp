/*
 * Builds a sizable, screen-centred restart prompt with a question icon, a Verdana label and two
 * buttons, all of it in English texts. The close-kind button dismisses the dialog. The yes-kind
 * button has its modal result set to none, so a click does not close the form through that result
 * but reboots through OSInfo over the stored system access. Each time the form is shown it is made
 * topmost.
 */
#include "update/frm_restart.h"

#include "app/texts.h"
#include "update/dialog_style.h"

namespace update {

using app::Language;
using app::TextId;

TfrmRestart::TfrmRestart(ui::Backend& backend, ui::Form* owner, const app::SystemAccess& system)
    : ui::Form(backend, "TfrmRestart", "frmRestart", owner),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      cmdRebootLater(*this, "cmdRebootLater"),
      cmdRebootNow(*this, "cmdRebootNow"),
      system_(system) {
    DesignDialog(*this, app::Str(TextId::RestartCaption, Language::English), ui::BorderStyle::Sizeable,
                 ui::kDefaultBorderIcons, ui::FormPosition::ScreenCenter, 340, 110);
    Image1.SetBounds({16, 16, 32, 32});
    Image1.SetIcon(ui::StockIcon::Question);
    // Takes the DesignFont(true) settings the buttons use and swaps only the face for the label.
    ui::Font verdana = DesignFont(true);
    verdana.name = "Verdana";
    Design(Label1, {64, 16, 0, 0}, app::Str(TextId::RestartLabel1, Language::English), verdana);
    cmdRebootLater.SetKind(ui::ButtonKind::Close);
    Design(cmdRebootLater, {80, 72, 80, 25}, app::Str(TextId::RestartLater, Language::English), DesignFont(true));
    cmdRebootLater.SetHint(app::Str(TextId::RebootLaterHint, Language::English));
    cmdRebootNow.SetKind(ui::ButtonKind::Yes);
    cmdRebootNow.SetModalResult(ui::ModalResult::None);
    Design(cmdRebootNow, {180, 72, 80, 25}, app::Str(TextId::RestartNow, Language::English), DesignFont(true));
    cmdRebootNow.SetHint(app::Str(TextId::RebootNowHint, Language::English));
    cmdRebootNow.OnClick = [this] { cmdRebootNowClick(); };
    OnShow = [this] { FormShow(); };
}

void TfrmRestart::FormShow() { MakeTopmost(); }

void TfrmRestart::cmdRebootNowClick() { app::OSInfo(system_).Reboot(); }

}  // namespace update
