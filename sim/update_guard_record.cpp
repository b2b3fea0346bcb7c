/*
 * Tracks the guard's hold state and counts flashes while held, by sampling the shared flash
 * counter at Begin and End and summing the differences.
 */
#include "sim/update_guard_record.h"

namespace sim {

void UpdateGuardRecord::Begin(const std::string& reason) {
    // A Begin while already held is ignored: it neither counts nor changes the reason.
    if (held_) return;
    held_ = true;
    ++begins_;
    reason_ = reason;
    flashesAtBegin_ = flashesSoFar_();
}

void UpdateGuardRecord::End() {
    if (!held_) return;
    held_ = false;
    flashesWhileHeld_ += flashesSoFar_() - flashesAtBegin_;
}

std::uint64_t UpdateGuardRecord::FlashesWhileHeld() const {
    // Adds the span that is still open: with the counter at 2 at Begin and 5 now, this gives 3
    // even before End.
    return flashesWhileHeld_ + (held_ ? flashesSoFar_() - flashesAtBegin_ : 0);
}

bool UpdateGuardRecord::HeldDuringEveryFlash() const { return FlashesWhileHeld() == flashesSoFar_(); }

std::string UpdateGuardRecord::ReportLines() const {
    std::string text;
    text += "power_request_taken = " + std::to_string(begins_) + "\n";
    text += "power_request_reason = " + reason_ + "\n";
    text += "power_request_held_at_end = " + std::string(held_ ? "yes" : "no") + "\n";
    text += "flashes = " + std::to_string(flashesSoFar_()) + "\n";
    text += "flashes_while_held = " + std::to_string(FlashesWhileHeld()) + "\n";
    text += "held_during_every_flash = " + std::string(HeldDuringEveryFlash() ? "yes" : "no") + "\n";
    return text;
}

}  // namespace sim
