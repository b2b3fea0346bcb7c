/*
 * Turns the drive's fault lists into counted rules, each tagged with its action, and reports for
 * each command the strongest action among the rules that strike it. Each rule keeps its own
 * counter, so Next must be called exactly once per command, in order.
 */
#include "sim/fault_plan.h"

#include <algorithm>

namespace sim {

FaultPlan::FaultPlan(const DriveFaults& faults) {
    for (const auto& fault : faults.failCommands) rules_.push_back({fault, Action::Fail});
    for (const auto& fault : faults.timeoutCommands) rules_.push_back({fault, Action::TimeOut});
    for (const auto& fault : faults.vanishCommands) rules_.push_back({fault, Action::Vanish});
    for (const auto& fault : faults.lieCommands) rules_.push_back({fault, Action::Lie});
    for (const auto& fault : faults.partialCommands) rules_.push_back({fault, Action::Partial});
    for (const auto& fault : faults.flipCommands) rules_.push_back({fault, Action::Flip});
    for (const auto& fault : faults.shortCommands) rules_.push_back({fault, Action::Short});
}

FaultPlan::Action FaultPlan::Next(const std::array<std::uint8_t, 12>& cdb) {
    Action action = Action::None;
    for (Rule& rule : rules_) {
        const auto& prefix = rule.fault.prefix;
        // A prefix longer than the 12-byte CDB never matches, and its rule is not counted.
        if (prefix.size() > cdb.size() || !std::equal(prefix.begin(), prefix.end(), cdb.begin())) continue;
        ++rule.seen;
        // The count starts at 1 and the window is inclusive, so first = last = 3 strikes only the
        // third matching command.
        if (rule.seen < rule.fault.first || rule.seen > rule.fault.last) continue;
        action = std::max(action, rule.action);
    }
    return action;
}

}  // namespace sim
