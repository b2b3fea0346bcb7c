#pragma once
// The program's environment on a simulated machine: every operating-system seam answered by
// sim::Machine, the fixed collation order, no ASPI (the simulated machine has no WNASPI32), and
// the run log's date and time from the real clock. Used by zerfin-sim and the end-to-end tests.

#include <memory>
#include <string>
#include <vector>

#include "app/environment.h"
#include "bootflash/boot_hand_off.h"
#include "os/aspi.h"
#include "os/collation.h"
#include "os/local_time.h"
#include "sim/machine.h"

namespace simulated {

class NoAspiLibrary final : public os::AspiLibrary {
public:
    std::unique_ptr<os::AspiManager> Load(os::AspiLoadError& error) override {
        error = os::AspiLoadError::LibraryMissing;
        return nullptr;
    }
};

class SimulatedEnvironment {
public:
    explicit SimulatedEnvironment(sim::Machine& machine) : machine_(machine) {}

    app::Environment Environment() {
        return app::Environment{
            .clock = machine_.clock(),
            .files = machine_.Files(),
            .system = machine_.System(),
            .registry = machine_.Registry(),
            .libraries = machine_.Libraries(),
            .storage = machine_.Storage(),
            .aspi = aspi_,
            .collation = collation_,
            .localDateTime = [] { return os::LocalDateTimeText(); },
            .bringFirstCopyForward = [this](const std::string& title) { broughtForward.push_back(title); },
            .bootTimeHandOff = &bootTimeHandOff_,
        };
    }

    // The titles of the running copies a second copy brought to the front.
    std::vector<std::string> broughtForward;

private:
    sim::Machine& machine_;
    NoAspiLibrary aspi_;
    os::FixedCollation collation_;
    bootflash::BootTimeHandOff bootTimeHandOff_;
};

}  // namespace simulated
