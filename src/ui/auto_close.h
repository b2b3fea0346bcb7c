#pragma once
// The automatic closing of message windows. Before a box or form that may close itself is shown,
// the caller arms the closing with that window's caption: `closeCaption` takes the caption and
// the close timer (the main window's `tmrCloseMsg`, whose interval is the configured number of
// seconds) is enabled. When the timer fires it disables itself and closes the top-level window
// with exactly that caption, as WM_CLOSE does: a box reports what its close reports, a form
// closes with the modal result Cancel and its answer slot keeps the caller's pre-set answer.

#include <string>

namespace ui {

class Backend;
class Timer;

class AutoCloser {
public:
    // Takes over the timer's OnTimer handler.
    explicit AutoCloser(Timer& tmrCloseMsg);
    AutoCloser(const AutoCloser&) = delete;
    AutoCloser& operator=(const AutoCloser&) = delete;

    // closeCaption := caption; the timer enabled (an already enabled timer keeps its period).
    void Arm(std::string caption);
    // The timer disabled; closeCaption stays.
    void Disarm();

    const std::string& CloseCaption() const { return closeCaption_; }
    bool Armed() const;

    // What the timer runs: disable, then close the window with the caption (if one is open).
    void OnTimer();

private:
    Timer& timer_;
    std::string closeCaption_;
};

}  // namespace ui
