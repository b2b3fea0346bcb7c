#include "common/run_log.h"

#include <string>

namespace common {

void RunLog::OpenLog() {
    file_.reset();
    if (!options_.LogEnabled) return;
    file_ = files_.OpenAppend(kRunLogFileName);
    if (file_) file_->Write(">>> INFO START [" + now_() + "] <<< \n");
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
