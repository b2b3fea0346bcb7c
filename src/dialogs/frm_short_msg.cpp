/*
 * Builds a one-line banner with no buttons: a centred, fixed-size label across the full 340-wide
 * client area, a stay-on-top style, and on show a fit to its text and a raise to the top.
 */
#include "dialogs/frm_short_msg.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TShortMsg::TShortMsg(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TShortMsg", "ShortMsg", owner), Label1(*this, "Label1") {
    DesignDialog(*this, common::Str(TextId::ShortMsgCaption, Language::English), ui::BorderStyle::Dialog, 0,
                 ui::FormPosition::ScreenCenter, 340, 50);
    SetStyle(ui::FormStyle::StayOnTop);
    Label1.SetAutoSize(false);
    Label1.SetAlignment(ui::Alignment::Center);
    Design(Label1, {0, 18, 340, 14}, common::Str(TextId::ShortMsgText, Language::English), DesignFont());
    OnShow = [this] { FormShow(); };
}

void TShortMsg::FormShow() {
    FitToTexts(*this);
    MakeTopmost();
}

}  // namespace dialogs
