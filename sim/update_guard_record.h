#pragma once
// The simulated machine's side of the update guard: it records the power request and the
// shutdown block the program takes and releases, and counts the flash programmings of the
// machine's drives that happened while both were held, so that the report can say whether the
// machine was kept up during every flash.

#include <cstdint>
#include <functional>
#include <string>

#include "os/update_guard.h"

namespace sim {

class UpdateGuardRecord final : public os::UpdateGuard {
public:
    // `flashesSoFar` counts the flash programmings of every drive of the machine up to now.
    explicit UpdateGuardRecord(std::function<std::uint64_t()> flashesSoFar) : flashesSoFar_(std::move(flashesSoFar)) {}

    void Begin(const std::string& reason) override;
    void End() override;

    bool Held() const { return held_; }
    int Begins() const { return begins_; }
    const std::string& Reason() const { return reason_; }
    // Flash programmings while held, of those that ended so far.
    std::uint64_t FlashesWhileHeld() const;
    // True when every flash programming of the machine happened while the guard was held.
    bool HeldDuringEveryFlash() const;

    // The report lines of the [machine] section.
    std::string ReportLines() const;

private:
    std::function<std::uint64_t()> flashesSoFar_;
    bool held_ = false;
    int begins_ = 0;
    std::string reason_;
    std::uint64_t flashesAtBegin_ = 0;
    std::uint64_t flashesWhileHeld_ = 0;
};

}  // namespace sim
