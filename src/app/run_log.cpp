/*
 * Writes the run log. OpenLog appends a start line with the local time when logging is on. LogLine
 * adds lines while the file is open. CloseLog writes the end line with the error level and closes
 * the file.
 */
#include "app/run_log.h"

#include <ctime>
#include <mutex>
#include <string>

namespace app {

std::string LocalDateTimeText() {
    // localtime hands out a shared buffer on some runtimes; the lock keeps two callers apart.
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    char text[128] = {};
    std::lock_guard lock(mutex);
    // A failed localtime leaves the text empty.
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%x %X", local);
    return text;
}

void RunLog::OpenLog() {
    // An earlier file is dropped first; with logging off the log stays inactive, and LogLine and
    // CloseLog write nothing.
    file_.reset();
    if (!options_.LogEnabled) return;
    file_ = files_.OpenAppend(kRunLogFileName);
    if (file_) file_->Write(">>> INFO START [" + now_() + "] <<< \n");
}

void RunLog::LogLine(std::string_view text) {
    if (!Active()) return;
    std::string line(text);
    // Every line ends in a blank and a newline, like the start and end markers.
    line += " \n";
    file_->Write(line);
}

void RunLog::CloseLog(int errorLevel) {
    if (Active()) file_->Write(">>> INFO END [ERRLEVEL=" + std::to_string(errorLevel) + "]<<< \n");
    file_.reset();
}

}  // namespace app
