/*
 * Builds a small stay-on-top dialog with no border icons that shows one centred English line and
 * is made topmost again on every show.
 */
#include "update/frm_short_msg.h"

#include "app/texts.h"
#include "update/dialog_style.h"

namespace update {

using app::Language;
using app::TextId;

TShortMsg::TShortMsg(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TShortMsg", "ShortMsg", owner), Label1(*this, "Label1") {
    DesignDialog(*this, app::Str(TextId::ShortMsgCaption, Language::English), ui::BorderStyle::Dialog, 0,
                 ui::FormPosition::ScreenCenter, 340, 50);
    SetStyle(ui::FormStyle::StayOnTop);
    // Auto-size is off so the label keeps its fixed 340-wide bounds, across which the text is
    // centred.
    Label1.SetAutoSize(false);
    Label1.SetAlignment(ui::Alignment::Center);
    Design(Label1, {0, 18, 340, 14}, app::Str(TextId::ShortMsgText, Language::English), DesignFont());
    OnShow = [this] { FormShow(); };
}

void TShortMsg::FormShow() { MakeTopmost(); }

}  // namespace update
