#pragma once
// The main window's status area: the status line, the progress bar with its percentage, and the
// timer that moves the bar by time for back-ends that do not report their progress. It is also
// the atapi::UpdateProgress an update reports through: any thread may call Percent and Status,
// and their effect reaches the controls on the user-interface thread.

#include <cstdint>
#include <string>

#include "atapi/thread_parameter.h"
#include "common/texts.h"
#include "ui/control.h"
#include "ui/dispatcher.h"
#include "ui/timer.h"

namespace app {

// The main-window controls of the status area.
struct StatusControls {
    ui::Label& lblMsg;
    ui::ProgressBar& pbar;
    ui::Label& lblPercent;
    ui::Timer& tmr;
};

class StatusArea final : public atapi::UpdateProgress {
public:
    StatusArea(ui::Dispatcher& dispatcher, StatusControls controls);

    // Posted to the user-interface thread.
    void Percent(std::int32_t percent) override;
    void Status(const std::string& text) override;

    // The status line.
    void ShowText(const std::string& text);
    void SetTextColour(ui::Color colour);

    // One tick of the time-based bar: a step and the progress text with its dots, or the text of
    // the full bar once it is full. Firmware whose new revision `newRevision` has 'D' as its second
    // character warns of the long wait in English.
    void Tick(common::Language language, const std::string& newRevision);

    // The bar for an update: driven by the back-end's percentages, or by the timer.
    void StartProgress(bool reportsProgress);
    void StopTimer();
    // The full bar, "100 %" and `text` on the status line.
    void ShowFull(const std::string& text);
    // The empty bar and "0 %".
    void ResetProgress();
    // An empty status line and the empty bar.
    void Clear();

private:
    void ShowPercent(int percent);

    ui::Dispatcher& dispatcher_;
    StatusControls controls_;
};

}  // namespace app
