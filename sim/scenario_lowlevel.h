#pragma once
// Scenario sections of the kernel-driver path and the device tree: [ide <position>],
// [kernel driver] and [device <instance id>] (docs/simulator.md).

#include <functional>
#include <string>

#include "sim/ini_reader.h"
#include "sim/machine.h"

namespace sim {

// Each fills the machine from its section; false with the line, key and reason in `fail`.
using ScenarioFail = std::function<bool(int line, const std::string& key, const std::string& message)>;

bool LoadIdePosition(const IniSection& section, Machine& machine, const ScenarioFail& fail);
bool LoadKernelDriver(const IniSection& section, Machine& machine, const ScenarioFail& fail);
bool LoadDevice(const IniSection& section, Machine& machine, const ScenarioFail& fail);

}  // namespace sim
