#include "app/run_switches.h"

#include <string_view>

namespace app {
namespace {

bool SameSwitch(std::string_view argument, std::string_view upperSwitch) {
    if (argument.size() != upperSwitch.size()) return false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        char c = argument[i];
        // Only ASCII letters of the argument are folded, so upperSwitch must already be upper
        // case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperSwitch[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> TakeRunSwitches(const std::vector<std::string>& arguments, RunSwitches& switches) {
    std::vector<std::string> rest;
    rest.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (SameSwitch(arguments[i], "/CHECK")) {
            switches.checkOnly = true;
            continue;
        }
        if (SameSwitch(arguments[i], "/REPORT")) {
            // The next parameter is the path whatever it is, so "/REPORT /CHECK" names a file
            // "/CHECK".
            if (i + 1 < arguments.size()) switches.reportPath = arguments[++i];
            continue;
        }
        rest.push_back(arguments[i]);
    }
    return rest;
}

}  // namespace app
