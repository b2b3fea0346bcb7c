#pragma once
// The files of the simulated machine, kept in memory. Paths are Windows paths compared without
// regard to case, with "/" taken as "\"; files opened for appending turn "\n" into CR LF as a
// Windows text-mode file does. A file may be made read-only to see writes fail. Directories are
// a set of names of their own: a file can be written without its directory having been made.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/files.h"

namespace sim {

class MemoryFiles final : public os::Files {
public:
    bool Exists(const std::string& path) override;
    bool Size(const std::string& path, std::uint64_t& size) override;
    bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) override;
    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) override;
    bool Remove(const std::string& path) override;
    std::unique_ptr<os::AppendFile> OpenAppend(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool Copy(const std::string& from, const std::string& to, bool failIfExists) override;

    // For scenarios and tests.
    void Put(const std::string& path, std::vector<std::uint8_t> data);
    void PutText(const std::string& path, const std::string& text);
    std::optional<std::vector<std::uint8_t>> Get(const std::string& path) const;
    std::string Text(const std::string& path) const;  // empty when missing
    std::vector<std::string> Paths() const;            // in the order of their lower-case keys
    void SetReadOnly(const std::string& path, bool readOnly);

    static std::string Key(const std::string& path);

private:
    struct File {
        std::string path;
        std::vector<std::uint8_t> data;
    };
    friend class MemoryAppendFile;
    void Append(const std::string& key, const std::string& path, const std::string& text);

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::set<std::string> readOnly_;
    std::set<std::string> directories_;  // keys without a trailing "\\"; files need none to exist
};

}  // namespace sim
