#include "app/status_area.h"

namespace app {

using common::Language;
using common::Str;
using common::TextId;

namespace {

// The English progress text of firmware whose second character is 'D' warns of the long wait.
bool LongWait(const std::string& newRevision) {
    return newRevision.size() >= 2 && (newRevision[1] == 'D' || newRevision[1] == 'd');
}

}  // namespace

StatusArea::StatusArea(ui::Dispatcher& dispatcher, StatusControls controls)
    : dispatcher_(dispatcher), controls_(controls) {}

// The back-ends call these on their worker thread; the controls change on the user-interface
// thread, where the posted work runs as messages are processed.
void StatusArea::Percent(std::int32_t percent) {
    dispatcher_.Post([this, percent] { ShowPercent(percent); });
}

void StatusArea::Status(const std::string& text) {
    dispatcher_.Post([this, text] { ShowText(text); });
}

void StatusArea::ShowPercent(int percent) {
    ui::ProgressBar& pbar = controls_.pbar;
    pbar.SetRange(0, 100);
    pbar.SetStep(1);
    pbar.SetPosition(percent);
    controls_.lblPercent.SetCaption(std::to_string(pbar.Position() * 100 / pbar.Max()) + " %");
}

void StatusArea::ShowText(const std::string& text) { controls_.lblMsg.SetCaption(text); }

void StatusArea::SetTextColour(ui::Color colour) {
    ui::Font font = controls_.lblMsg.GetFont();
    font.color = colour;
    controls_.lblMsg.SetFont(font);
}

void StatusArea::Tick(Language language, const std::string& newRevision) {
    ui::ProgressBar& pbar = controls_.pbar;
    const bool longWait = language == Language::English && LongWait(newRevision);
    if (pbar.Position() >= pbar.Max()) {
        ShowText(Str(longWait ? TextId::ProgressFullLong : TextId::ProgressFull, language));
        return;
    }
    pbar.StepIt();
    controls_.lblPercent.SetCaption(std::to_string(pbar.Position() * 100 / pbar.Max()) + " %");
    ShowText(Str(longWait ? TextId::ProgressPrefixLong : TextId::ProgressPrefix, language) +
             std::string(static_cast<std::size_t>(pbar.Position() % 10), '.'));
}

// A back-end that reports its progress drives the bar; otherwise the timer does.
void StatusArea::StartProgress(bool reportsProgress) {
    controls_.pbar.SetRange(0, reportsProgress ? 100 : 360);
    controls_.pbar.SetStep(1);
    controls_.tmr.SetEnabled(!reportsProgress);
}

void StatusArea::StopTimer() { controls_.tmr.SetEnabled(false); }

void StatusArea::ShowFull(const std::string& text) {
    controls_.pbar.SetPosition(controls_.pbar.Max());
    controls_.lblPercent.SetCaption("100 %");
    ShowText(text);
}

void StatusArea::ResetProgress() {
    controls_.lblPercent.SetCaption("0 %");
    controls_.pbar.SetPosition(0);
}

void StatusArea::Clear() {
    ShowText("");
    ResetProgress();
}

}  // namespace app
