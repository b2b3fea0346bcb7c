#pragma once
// zerfin-sim's simulated machine with drives that take real time (ZERFIN_SIM_REALTIME): how the
// machine's modelled clock, the real clock and the drives' time fit together.
//
// - The program runs on the real clock (os::SystemClock): its pauses, polls and timeouts are real
//   time, as they are against real drives.
// - Every command to a drive of the storage stack sleeps its modelled drive time in real time
//   (realtime_drives.h); the simulated drives themselves answer at once (their own command, commit
//   and reboot times are set to zero), so a drive's time is counted once.
// - The machine's modelled clock is kept at the real time passed since the start: it is caught up
//   before every drive command and every date the run log writes. What the drives still time on it
//   (the spin-up after a disc is loaded) then passes in real time too, and the run log's dates are
//   those of the run.
// - The paced clock (paced_clock.h) is not used: it leaves the program's counter on modelled time,
//   which drives sleeping real time would not move.
// The kernel-driver and port-level paths keep their modelled times (they are not slept).

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

#include "common/environment.h"
#include "main/realtime_drives.h"
#include "sim/machine.h"

namespace simulated {

class RealTimeMachine final : private DriveWatcher {
public:
    RealTimeMachine(sim::Machine& machine, const DriveTime& time)
        : machine_(machine), time_(time), storage_(machine.Storage(), time_, this),
          start_(std::chrono::steady_clock::now()), startSeconds_(machine.clock().Seconds()) {
        for (const auto& port : machine.Ports()) port->drive->SetTiming(0, 0, 0);
    }
    RealTimeMachine(const RealTimeMachine&) = delete;
    RealTimeMachine& operator=(const RealTimeMachine&) = delete;

    // The storage stack to give the program.
    os::StorageSystem& Storage() { return storage_; }

    // The run log's dates from the machine's clock caught up with real time.
    void DatesInto(common::Environment& environment) {
        environment.localDateTime = [this] {
            CatchUp();
            return machine_.LocalDateTimeText();
        };
        environment.fileStamp = [this] {
            CatchUp();
            return machine_.LocalFileStamp();
        };
    }

    // Moves the machine's clock forward to the real time passed since the start (never back).
    void CatchUp() {
        const std::lock_guard lock(mutex_);
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double behind = startSeconds_ + real - machine_.clock().Seconds();
        if (behind > 0) machine_.clock().AdvanceCounts(std::llround(behind * sim::FakeClock::kFrequency));
    }

private:
    void Sending(const std::string&, const os::PassThroughRequest&) override { CatchUp(); }
    void Worked(TimePoint, TimePoint) override {}

    sim::Machine& machine_;
    DriveTime time_;
    RealTimeStorage storage_;
    std::chrono::steady_clock::time_point start_;
    double startSeconds_;
    std::mutex mutex_;
};

}  // namespace simulated
