#pragma once
// A simulated machine and the environment of a drive object over it: the machine's storage stack
// (or a test's layer over it), its clock, and the machine's own ASPI side, which is never found,
// as on a machine without the ASPI manager. Whatever a test leaves out, nothing here reaches the
// running system's drives or libraries.

#include <utility>

#include "atapi/atapi_device.h"
#include "os/aspi.h"
#include "sim/machine.h"

namespace testing_support {

// What a test puts between the drive object and the machine, and what it tells the drive object
// about the system.
struct DriveObjectParts {
    os::StorageSystem* storage = nullptr;  // null: the machine's storage stack
    os::AspiLibrary* aspi = nullptr;       // null: the machine's, never found
    atapi::SystemFacts facts;
    atapi::ErrorBoxCallback showError;
};

struct SimulatedDriveRig {
    sim::Machine machine;
    os::MissingAspiLibrary aspi;

    // Drives are added to the machine before a drive object is made on this environment.
    atapi::AtapiEnvironment Environment(DriveObjectParts parts = {}) {
        return {.storage = parts.storage != nullptr ? *parts.storage : machine.Storage(),
                .aspi = parts.aspi != nullptr ? *parts.aspi : aspi,
                .clock = machine.clock(),
                .facts = parts.facts,
                .showError = std::move(parts.showError)};
    }
};

}  // namespace testing_support
