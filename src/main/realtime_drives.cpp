/*
 * Makes drives take their modelled time in real time: ReadDriveTime parses the figures into a
 * DriveTime, whose Of gives one command's seconds. RealTimeStorage wraps each device it opens in a
 * RealTimeDevice. A RealTimeDevice tells its watcher, passes the command on to the inner device,
 * pushes its due time forward by Of, and sleeps until then before returning the answer.
 */
#include "main/realtime_drives.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace simulated {

namespace {

constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::size_t kWriteBufferControl = 9;  // WRITE BUFFER is a 10-byte command
// The control bytes of a commit: the firmware only (the boot area kept), and with the boot area.
constexpr std::uint8_t kCommit = 0x80;
constexpr std::uint8_t kCommitWithBootArea = 0xA0;

// One "name=value" figure; false with a message when it is not one of ours or not a figure.
bool ReadFigure(std::string_view item, DriveTime& time, std::string& error) {
    const std::size_t equals = item.find('=');
    const std::string name(item.substr(0, equals));
    const std::string text(equals == std::string_view::npos ? "" : item.substr(equals + 1));
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text after '=' must parse as a finite figure of 0 or more: "mbps=" and "mbps=4x"
    // both fail, as does an item without '='.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0) {
        error.assign(1, '"').append(item).append("\": not name=figure with a figure of 0 or more");
        return false;
    }
    if (name == "fixed-us") {
        // For example, 500 becomes 0.0005 seconds.
        time.fixedSeconds = value / 1e6;
    } else if (name == "mbps") {
        if (value == 0) {
            error = "mbps: the transfer rate must be above 0";
            return false;
        }
        // Of divides by this rate, hence the refusal of 0 above.
        time.bytesPerSecond = value * 1e6;
    } else if (name == "commit-s") {
        time.commitSeconds = value;
    } else if (name == "reboot-s") {
        time.rebootSeconds = value;
    } else {
        error.assign(1, '"').append(name).append("\": unknown (fixed-us, mbps, commit-s, reboot-s)");
        return false;
    }
    return true;
}

}  // namespace

double DriveTime::Of(const os::PassThroughRequest& request) const {
    const bool data = request.direction != os::DataDirection::NoData && request.buffer != nullptr;
    // For example, a 65536-byte read with the defaults takes 0.0005 + 65536 / 16.7e6 ≈ 0.0044 s.
    double seconds = fixedSeconds + (data ? request.length / bytesPerSecond : 0.0);
    const std::uint8_t control = request.cdb[kWriteBufferControl];
    // Control byte 9 of the 10-byte WRITE BUFFER marks a commit, which adds 6 + 4 = 10 s by
    // default.
    if (request.cdb[0] == kWriteBuffer && (control == kCommit || control == kCommitWithBootArea))
        seconds += commitSeconds + rebootSeconds;
    return seconds;
}

bool ReadDriveTime(std::string_view text, DriveTime& time, std::string& error) {
    if (text == "1") return true;
    // Figures are read into a copy, so a failure midway leaves `time` as it was.
    DriveTime read = time;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" ,\t", at);
        const std::string_view item = end == std::string_view::npos ? text.substr(at) : text.substr(at, end - at);
        // Empty items from repeated separators are skipped.
        if (!item.empty() && !ReadFigure(item, read, error)) return false;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    time = read;
    return true;
}

os::PassThroughResult RealTimeDevice::PassThrough(const os::PassThroughRequest& request) {
    if (watcher_ != nullptr) watcher_->Sending(name_, request);
    const Steady::time_point begin = Steady::now();
    const os::PassThroughResult result = inner_->PassThrough(request);
    Steady::time_point due;
    {
        const std::lock_guard lock(mutex_);
        // Commands queue back to back from the last due time. After an idle spell they start from
        // now instead, so time still owed is dropped.
        due_ = std::max(due_, begin) +
               std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(time_.Of(request)));
        due = due_;
    }
    // The inner device's own time passes inside this sleep, not on top of it.
    SleepUntil(due);
    if (watcher_ != nullptr) {
        watcher_->Worked(begin, Steady::now());
        watcher_->Answered(name_, request, result);
    }
    return result;
}

void RealTimeDevice::SleepUntil(Steady::time_point due) {
    for (;;) {
        const Steady::duration left = due - Steady::now();
        // On Windows less than a millisecond left returns at once and stays owed in due_.
        // Elsewhere the step is zero, so the loop sleeps until the due time.
        if (left <= Steady::duration::zero() || left < kSleepStep) return;
        std::this_thread::sleep_for(left);
    }
}

std::unique_ptr<os::ScsiDevice> RealTimeStorage::Wrap(std::unique_ptr<os::ScsiDevice> device, const std::string& name) {
    if (!device) return device;
    return std::make_unique<RealTimeDevice>(std::move(device), name, time_, watcher_);
}

}  // namespace simulated
