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
        file_->Write(">>> INFO START [" + now_() + "] <<< \n");
    } else {
        std::cerr << "zerfin: " << kRunLogFileName << " " << os::WriteRefusalText(why) << "; the run is not logged\n";
    }
}

void RunLog::LogLine(std::string_view text) {
    if (!Active()) return;
    std::string line(text);
    line += " \n";
    file_->Write(line);
}

void RunLog::CloseLog(int errorLevel) {
    if (Active()) file_->Write(">>> INFO END [ERRLEVEL=" + std::to_string(errorLevel) + "]<<< \n");
    file_.reset();
}

}  // namespace common
