/*
 * Builds the borderless message form: a bold navy heading, a wrapping transparent message label
 * that the caller fills, and a flat dark-blue OK button that closes the form. The form is sized to
 * its texts each time it is shown, so the caller's message must be set before showing.
 */
#include "dialogs/frm_web_silent.h"

#include "common/texts.h"
#include "dialogs/dialog_style.h"

namespace dialogs {

using common::Language;
using common::TextId;

TfrmVantorWebSilent::TfrmVantorWebSilent(ui::Backend& backend, ui::Form* owner)
    : ui::Form(backend, "TfrmVantorWebSilent", "frmVantorWebSilent", owner),
      Label1(*this, "Label1"),
      lblMessage(*this, "lblMessage"),
      btnDone(*this, "btnDone") {
    // The caption, heading and button use the English texts, and nothing in this form switches
    // their language.
    DesignDialog(*this, common::Str(TextId::WebSilentCaption, Language::English), ui::BorderStyle::None, 0,
                 ui::FormPosition::MainFormCenter, 360, 140);
    ui::Font heading;
    heading.name = "Arial";
    heading.size = 14;
    heading.bold = true;
    heading.color = ui::kNavy;
    Design(Label1, {16, 12, 0, 0}, common::Str(TextId::WebSilentHeading, Language::English), heading);
    ui::Font message;
    message.name = "Arial";
    message.size = 8;
    lblMessage.SetWordWrap(true);
    lblMessage.SetTransparent(true);
    // The message starts empty with zero height, and FitToTexts on show sizes the form around
    // whatever SetMessage put in it.
    Design(lblMessage, {16, 48, 328, 0}, "", message);
    ui::Font white = DesignFont(true);
    white.color = ui::kWhite;
    Design(btnDone, {140, 104, 80, 25}, common::Str(TextId::WebSilentOk, Language::English), white);
    btnDone.SetFlat(true);
    btnDone.SetColor(ui::kDarkBlue);
    // OK is the only way out: Enter, Escape and the system's close (Alt+F4) take it.
    btnDone.SetDefault(true);
    btnDone.SetCancel(true);
    btnDone.OnClick = [this] { btnDoneClick(); };
    OnShow = [this] { FitToTexts(*this); };
}

void TfrmVantorWebSilent::btnDoneClick() { Close(); }

}  // namespace dialogs
