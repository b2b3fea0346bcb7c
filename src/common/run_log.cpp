#include "common/run_log.h"

#include <iostream>
#include <string>

namespace common {

// A log that cannot be opened cannot tell so itself: standard error says why.
void RunLog::OpenLog() {
    file_.reset();
    if (!options_.LogEnabled) return;
    os::WriteRefusal why = os::WriteRefusal::None;
    file_ = files_.OpenAppend(kRunLogFileName, why);
    if (file_) {
        os::WriteLogLine(*file_, ">>> INFO START [" + now_() + "] <<<");
    } else {
        std::cerr << "zerfin: " << kRunLogFileName << " " << os::WriteRefusalText(why) << "; the run is not logged\n";
    }
}

void RunLog::LogLine(std::string_view text) {
    if (!Active()) return;
    os::WriteLogLine(*file_, text);
}

void RunLog::CloseLog(int errorLevel) {
    if (Active()) os::WriteLogLine(*file_, ">>> INFO END [ERRLEVEL=" + std::to_string(errorLevel) + "]<<<");
    file_.reset();
}

}  // namespace common
