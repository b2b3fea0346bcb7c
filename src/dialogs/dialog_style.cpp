#include "dialogs/dialog_style.h"

#include <algorithm>
#include <utility>

namespace dialogs {
namespace {

constexpr int kTextGap = 6;  // between a text and a control below it
constexpr int kMargin = 12;  // between a text and the form's right edge

int Bottom(const ui::Control& control) { return control.Top() + control.Height(); }
int Right(const ui::Control& control) { return control.Left() + control.Width(); }

// Moves the controls of `parent` (null: the form) from `top` down by `shift`; the container (or
// the form) grows by as much, and what lies below a grown container moves too.
void ShiftDown(ui::Form& form, ui::Control* parent, int top, int shift) {
    for (ui::Control* control : form.Controls()) {
        if (control->Parent() == parent && control->Top() >= top) control->SetTop(control->Top() + shift);
    }
    if (parent == nullptr) {
        form.SetClientSize(form.ClientWidth(), form.ClientHeight() + shift);
        return;
    }
    const int oldBottom = Bottom(*parent);
    parent->SetHeight(parent->Height() + shift);
    ShiftDown(form, parent->Parent(), oldBottom, shift);
}

// The first control found too close below a label, with the shift it needs; null when none.
ui::Control* CrowdedBelow(ui::Form& form, int& shift) {
    for (ui::Control* control : form.Controls()) {
        auto* label = dynamic_cast<ui::Label*>(control);
        if (label == nullptr || !label->Showing() || label->Height() == 0) continue;
        for (ui::Control* other : form.Controls()) {
            if (other == label || other->Parent() != label->Parent() || !other->Showing()) continue;
            if (other->Top() <= label->Top()) continue;
            if (other->Left() >= Right(*label) || Right(*other) <= label->Left()) continue;
            shift = Bottom(*label) + kTextGap - other->Top();
            if (shift > 0) return other;
        }
    }
    return nullptr;
}

}  // namespace

void FitToTexts(ui::Form& form) {
    int shift = 0;
    // Each move only pushes controls down, below the label that asked for it: this ends.
    while (ui::Control* crowded = CrowdedBelow(form, shift)) ShiftDown(form, crowded->Parent(), crowded->Top(), shift);
    // A label that sizes itself on one line can run past the right edge; the buttons stay centred.
    const int oldWidth = form.ClientWidth();
    int width = oldWidth;
    for (ui::Control* control : form.Controls()) {
        auto* label = dynamic_cast<ui::Label*>(control);
        if (label == nullptr || !label->Showing() || !label->AutoSize() || label->WordWrap()) continue;
        int right = Right(*control);
        for (const ui::Control* parent = control->Parent(); parent != nullptr; parent = parent->Parent()) {
            right += parent->Left();
        }
        width = std::max(width, right + kMargin);
    }
    if (width == oldWidth) return;
    form.SetClientSize(width, form.ClientHeight());
    for (ui::Control* control : form.Controls()) {
        if (control->Parent() == nullptr && dynamic_cast<ui::Button*>(control) != nullptr) {
            control->SetLeft(control->Left() + (width - oldWidth) / 2);
        }
    }
}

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
