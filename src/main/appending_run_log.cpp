#include "main/appending_run_log.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "sim/memory_files.h"

namespace simulated {
namespace {

// The stream is unbuffered: each write goes to the system at once, with no flush of its own.
class CrLfAppendFile final : public os::AppendFile {
public:
    explicit CrLfAppendFile(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
    ~CrLfAppendFile() override { std::fclose(file_); }
    CrLfAppendFile(const CrLfAppendFile&) = delete;
    CrLfAppendFile& operator=(const CrLfAppendFile&) = delete;

    void Write(std::string_view text) override { WriteLines(os::WithCrLf(text)); }
    std::string_view LineEnd() const override { return "\r\n"; }
    // One write per call under the lock, so the lines of several threads stay whole.
    void WriteLines(std::string_view lines) override {
        std::lock_guard lock(mutex_);
        std::fwrite(lines.data(), 1, lines.size(), file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<os::AppendFile> AppendingRunLogFiles::OpenAppend(const std::string& path, os::WriteRefusal& why) {
    if (sim::MemoryFiles::Key(path) != sim::MemoryFiles::Key(runLogName_)) return files_.OpenAppend(path, why);
    std::FILE* file = std::fopen(realPath_.c_str(), "ab");
    why = file == nullptr ? os::WriteRefusal::Failed : os::WriteRefusal::None;
    if (file == nullptr) return nullptr;
    return std::make_unique<CrLfAppendFile>(file);
}

}  // namespace simulated
