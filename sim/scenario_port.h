#pragma once
// The scenario section of the port-level path: [port <base> master|slave] places a unit on an IDE
// channel of the machine's port bus (docs/simulator.md).

#include "sim/ini_reader.h"
#include "sim/machine.h"
#include "sim/scenario_lowlevel.h"

namespace sim {

bool LoadPortUnit(const IniSection& section, Machine& machine, const ScenarioFail& fail);

}  // namespace sim
