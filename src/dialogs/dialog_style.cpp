#include "dialogs/dialog_style.h"

#include <utility>

namespace dialogs {

ui::Font DesignFont(bool bold) {
    ui::Font font;
    font.name = "Tahoma";
    font.size = 8;
    font.bold = bold;
    return font;
}

void UseJapaneseFont(ui::Control& control, int size) {
    ui::Font font = control.GetFont();
    font.name = "MS Gothic";
    font.charset = ui::kShiftJisCharset;
    font.size = size;
    control.SetFont(font);
}

void DesignDialog(ui::Form& form, const std::string& caption, ui::BorderStyle border, std::uint8_t borderIcons,
                  ui::FormPosition position, int clientWidth, int clientHeight) {
    form.SetCaption(caption);
    form.SetBorderStyle(border);
    form.SetBorderIcons(borderIcons);
    form.SetPosition(position);
    form.SetFont(DesignFont());
    form.SetClientSize(clientWidth, clientHeight);
}

void Design(ui::Control& control, ui::Rect bounds, std::string caption, ui::Font font) {
    control.SetBounds(bounds);
    control.SetFont(std::move(font));
    control.SetCaption(std::move(caption));
}

std::string UpdaterCaption(common::Language language, const ui::Form* owner) {
    if (language == common::Language::TraditionalChinese && owner != nullptr) return owner->Caption();
    return common::Str(common::TextId::CaptionFirmwareUpdater, language);
}

void AnswerAndClose(ui::Form& form, ui::AnswerSlot& slot, bool answer) {
    slot.Write(answer);
    if (form.GetModalResult() == ui::ModalResult::None) form.Close();
}

}  // namespace dialogs
