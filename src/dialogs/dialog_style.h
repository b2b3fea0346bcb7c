#pragma once
// Look shared by the dialog forms: the design font, the Japanese font the forms switch to, and
// the standard placement of their icon.

#include <string>

#include "common/texts.h"
#include "ui/answer_slot.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

// "Tahoma" 8 point, the dialogs' design font.
ui::Font DesignFont(bool bold = false);

// "MS Gothic" with the Japanese character set at `size`; bold and colour stay.
void UseJapaneseFont(ui::Control& control, int size);

// Sets a dialog's common design: class and caption, border, border icons, position, font.
void DesignDialog(ui::Form& form, const std::string& caption, ui::BorderStyle border, std::uint8_t borderIcons,
                  ui::FormPosition position, int clientWidth, int clientHeight);

// A label's or button's design: bounds, caption, font.
void Design(ui::Control& control, ui::Rect bounds, std::string caption, ui::Font font);

// The caption of the "Firmware Updater" dialogs: Traditional Chinese runs take the owner's
// caption (the main window's title), the others their own text.
std::string UpdaterCaption(common::Language language, const ui::Form* owner);

// Makes room for texts longer than the design's (another language, another font): a control
// below a label (beside it neither left nor right) is moved down to stay clear of the label's
// text, with everything below it, and its container and the form grow by as much; the form
// grows wider when a label runs past its right edge (its buttons move to stay centred). Run
// on show, when the texts are set.
void FitToTexts(ui::Form& form);

// What the two answering buttons do: write the answer into the caller's slot and close the form
// (a button that already set the modal result has closed it).
void AnswerAndClose(ui::Form& form, ui::AnswerSlot& slot, bool answer);

}  // namespace dialogs
