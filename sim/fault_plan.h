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
    enum class Action : std::uint8_t { None, Fail, TimeOut };

    explicit FaultPlan(const DriveFaults& faults);

    // Counts the command against every rule and tells what happens to it. A time-out wins over
    // a failure when both strike.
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
