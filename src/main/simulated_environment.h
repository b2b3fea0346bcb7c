#pragma once
// The program's environment on a simulated machine: every operating-system seam answered by
// sim::Machine, the fixed collation order, no ASPI (the simulated machine has no WNASPI32), and
// the run log's date and time from the machine's modelled clock. Used by zerfin-sim and the end-to-end tests.

#include <memory>
#include <string>
#include <vector>

#include "common/environment.h"
#include "os/aspi.h"
#include "os/collation.h"
#include "sim/machine.h"

namespace simulated {

class SimulatedEnvironment {
public:
    // `clock` replaces the machine's own clock for the program (the machine's drives keep it).
    explicit SimulatedEnvironment(sim::Machine& machine, os::Clock* clock = nullptr)
        : machine_(machine), clock_(clock) {}

    common::Environment Environment() {
        return common::Environment{
            .clock = clock_ != nullptr ? *clock_ : static_cast<os::Clock&>(machine_.clock()),
            .files = files_ != nullptr ? *files_ : machine_.Files(),
            .system = machine_.System(),
            .registry = machine_.Registry(),
            .libraries = machine_.Libraries(),
            .storage = storage_ != nullptr ? *storage_ : machine_.Storage(),
            .aspi = aspi_,
            .collation = collation_,
            .localDateTime = [this] { return machine_.LocalDateTimeText(); },
            .fileStamp = [this] { return machine_.LocalFileStamp(); },
            .bringFirstCopyForward = [this](const std::string& title) { broughtForward.push_back(title); },
            .updateGuard = &machine_.UpdateGuard(),
            .services = &machine_.Services(),
            .devices = &machine_.kernelDriver(),
            .installer = &machine_.deviceTree(),
        };
    }

    // Files to give the program instead of the machine's own (they reach the machine's themselves).
    void UseFiles(os::Files& files) { files_ = &files; }
    // A storage stack to give the program instead of the machine's own.
    void UseStorage(os::StorageSystem& storage) { storage_ = &storage; }

    // The titles of the running copies a second copy brought to the front.
    std::vector<std::string> broughtForward;

private:
    sim::Machine& machine_;
    os::Clock* clock_;
    os::Files* files_ = nullptr;
    os::StorageSystem* storage_ = nullptr;
    os::MissingAspiLibrary aspi_;
    os::FixedCollation collation_;
};

}  // namespace simulated
