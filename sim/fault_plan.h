#pragma once
// Decides, command by command, whether an injected failure or time-out hits: every rule counts
// the commands whose CDB begins with its bytes and strikes on the n-th to m-th of them.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/drive_config.h"

namespace sim {

class FaultPlan {
public:
    // In order of precedence when several rules strike the same command: a time-out, then the
    // drive leaving the bus, then a failure, then the quiet faults that answer GOOD.
    enum class Action : std::uint8_t { None, Short, Flip, Partial, Lie, Fail, Vanish, TimeOut };

    explicit FaultPlan(const DriveFaults& faults);

    // Counts the command against every rule and tells what happens to it.
    Action Next(const std::array<std::uint8_t, 12>& cdb);

private:
    struct Rule {
        CommandFault fault;
        Action action;
        std::uint32_t seen = 0;
    };
    std::vector<Rule> rules_;
};

}  // namespace sim
