#pragma once
// The simulated Windows behind OSInfo for tests that need no whole machine: the system facts,
// the libraries and the registry over plain state the test sets, and the access record OSInfo
// and the forms take.

#include "common/os_info.h"
#include "sim/system/sim_system.h"

namespace testing_support {

struct SimulatedSystem {
    sim::SystemState machine;
    sim::LibraryState libraries;
    sim::RegistryState registryState;
    sim::SimSystemInfo systemInfo{machine};
    sim::SimRegistry registry{registryState};
    sim::SimLibraries loader{libraries};
    common::SystemAccess system{systemInfo, registry, loader};
};

}  // namespace testing_support
