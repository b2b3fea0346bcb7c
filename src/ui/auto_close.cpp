/*
 * Closes a message window by its caption when the main window's close timer fires, at most once
 * per Arm: OnTimer disables the timer before asking the back-end of the timer's form to close the
 * window.
 */
#include "ui/auto_close.h"

#include <utility>

#include "ui/backend.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace ui {

AutoCloser::AutoCloser(Timer& tmrCloseMsg) : timer_(tmrCloseMsg) {
    timer_.OnTimer = [this] { OnTimer(); };
}

void AutoCloser::Arm(std::string caption) {
    closeCaption_ = std::move(caption);
    timer_.SetEnabled(true);
}

void AutoCloser::Disarm() { timer_.SetEnabled(false); }

bool AutoCloser::Armed() const { return timer_.Enabled(); }

void AutoCloser::OnTimer() {
    timer_.SetEnabled(false);
    timer_.OwnerForm().GetBackend().CloseWindowByCaption(closeCaption_);
}

}  // namespace ui
