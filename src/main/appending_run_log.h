#pragma once
// The simulated machine's files with one exception: the run log is the real file of the current
// directory, opened for appending, so runs add to it as they would on Windows and no run holds the
// log in memory. Its lines end in CR LF, as a Windows text-mode file writes them.

#include <memory>
#include <string>
#include <vector>

#include "os/files.h"

namespace simulated {

class AppendingRunLogFiles final : public os::Files {
public:
    // `runLogName` is the run log's name on the simulated machine; `realPath` the file it is appended to.
    AppendingRunLogFiles(os::Files& machineFiles, std::string runLogName, std::string realPath)
        : files_(machineFiles), runLogName_(std::move(runLogName)), realPath_(std::move(realPath)) {}

    bool Exists(const std::string& path) override { return files_.Exists(path); }
    bool Size(const std::string& path, std::uint64_t& size) override { return files_.Size(path, size); }
    bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& out) override {
        return files_.ReadAt(path, offset, length, out);
    }
    using os::Files::OpenAppend;
    using os::Files::WriteAll;

    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data, os::WriteRefusal& why) override {
        return files_.WriteAll(path, data, why);
    }
    bool Remove(const std::string& path) override { return files_.Remove(path); }
    std::unique_ptr<os::AppendFile> OpenAppend(const std::string& path, os::WriteRefusal& why) override;
    bool DirectoryExists(const std::string& path) override { return files_.DirectoryExists(path); }
    bool MakeDirectory(const std::string& path) override { return files_.MakeDirectory(path); }
    bool Copy(const std::string& from, const std::string& to, bool failIfExists) override {
        return files_.Copy(from, to, failIfExists);
    }
    bool WritableByOthers(const std::string& path) override { return files_.WritableByOthers(path); }

private:
    os::Files& files_;
    std::string runLogName_;
    std::string realPath_;
};

}  // namespace simulated
