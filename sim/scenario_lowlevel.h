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

// The identification keys of a unit's section: "vendor", "product" and "revision".
bool IsInquiryTextKey(const std::string& key);
// Puts the value of such a key, blank-padded, into the standard inquiry data of `identity`; false
// with the reason when it does not fit.
bool PutInquiryTextKey(const std::string& key, const std::string& value, DriveIdentity& identity, std::string& why);

bool LoadIdePosition(const IniSection& section, Machine& machine, const ScenarioFail& fail);
bool LoadKernelDriver(const IniSection& section, Machine& machine, const ScenarioFail& fail);
bool LoadDevice(const IniSection& section, Machine& machine, const ScenarioFail& fail);

}  // namespace sim
