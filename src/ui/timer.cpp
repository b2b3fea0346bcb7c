/*
 * Keeps a timer's enabled flag and interval and reports each real change to the form's back-end,
 * which does the timing and calls Fire.
 */
#include "ui/timer.h"

#include <utility>

#include "ui/backend.h"
#include "ui/form.h"

namespace ui {

Timer::Timer(Form& form, std::string name, std::uint32_t intervalMs, bool enabled)
    : form_(form), name_(std::move(name)), intervalMs_(intervalMs), enabled_(enabled) {
    // Registered before the first Changed, so the back-end hears the initial state of a timer the
    // form already knows.
    form_.Register(*this);
    Changed();
}

Timer::~Timer() {
    // The back-end forgets the timer before the form drops it.
    form_.GetBackend().TimerDestroyed(*this);
    form_.Unregister(*this);
}

void Timer::Changed() { form_.GetBackend().TimerChanged(*this); }

void Timer::SetEnabled(bool enabled) {
    // An unchanged value calls nothing, so it does not restart the period.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed();
}

void Timer::SetInterval(std::uint32_t milliseconds) {
    if (milliseconds == intervalMs_) return;
    intervalMs_ = milliseconds;
    Changed();
}

void Timer::Fire() {
    if (Running() && OnTimer) OnTimer();
}

}  // namespace ui
