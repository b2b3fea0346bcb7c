#pragma once
// The switches of a check-only run and of the run's report, beside the package's own command
// line: "/CHECK" (look at every drive and say what an update would do, writing nothing) and
// "/REPORT <file>" (a JSON record of the run for deployment tools). They are taken out of the
// parameters before the command line is read, so that the report's file name is never taken for
// an external firmware image. Compared in upper case, as every switch of the command line is.

#include <optional>
#include <string>
#include <vector>

namespace app {

struct RunSwitches {
    bool checkOnly = false;
    // The report's file; unset without "/REPORT" (or with "/REPORT" as the last parameter, which
    // names no file and is ignored like any parameter that matches nothing).
    std::optional<std::string> reportPath;
};

// The parameters without "/CHECK" and "/REPORT <file>", in their order; `switches` gets what they
// asked for (the last "/REPORT" wins).
std::vector<std::string> TakeRunSwitches(const std::vector<std::string>& arguments, RunSwitches& switches);

}  // namespace app
