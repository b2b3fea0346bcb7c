#pragma once
// The run log "log.txt": an optional plain-text record of one run, asked for with "/LOG". A run
// adds one block to the file: a START line with the local date and time, short result codes, and
// an END line with the exit code. Every line is composed in one buffer and handed to the system
// with one write before the call returns, so the file is complete up to the last event even if
// the process is killed.
//
// The command trace and the flashing workers write into the same open file (File()); the file
// stays open until CloseLog, which runs after every worker has ended.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/flash_options.h"
#include "os/files.h"
#include "os/local_time.h"

namespace common {

inline constexpr const char* kRunLogFileName = "log.txt";

class RunLog {
public:
    using DateTimeSource = std::function<std::string()>;

    // `options.LogEnabled` decides whether the log is used at all; it is read at every call.
    RunLog(os::Files& files, const FlashOptions& options, DateTimeSource now = os::LocalDateTimeText)
        : files_(files), options_(options), now_(std::move(now)) {}

    // Opens "log.txt" in the current directory for appending and writes the START line. Without
    // LogEnabled nothing is opened; a file that cannot be opened, or a link or second name planted
    // at that name, leaves the run unlogged and says why on standard error.
    void OpenLog();

    // Appends "text" followed by one space and the end of line, when the log is open.
    void LogLine(std::string_view text);

    // Writes the END line with `errorLevel` and closes the file, when the log is open.
    void CloseLog(int errorLevel);

    // The open file for the command trace and the workers; null while no log is open.
    os::AppendFile* File() const { return file_.get(); }

private:
    bool Active() const { return options_.LogEnabled && file_; }

    os::Files& files_;
    const FlashOptions& options_;
    DateTimeSource now_;
    std::unique_ptr<os::AppendFile> file_;
};

}  // namespace common
