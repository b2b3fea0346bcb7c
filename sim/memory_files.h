#pragma once
// The files of the simulated machine, kept in memory. Paths are Windows paths compared without
// regard to case, with "/" taken as "\"; files opened for appending turn "\n" into CR LF as a
// Windows text-mode file does. A file may be made read-only to see writes fail. Directories are
// a set of names of their own: a file can be written without its directory having been made.
//
// Someone else's doings can be planted: a link at a name (reads reach its target, writes through
// the files' interface are refused as the program's own files refuse them, removing takes the
// link away), a file swapped right after the program wrote it, and folders or files that others
// than the administrators can write (none by default).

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
    using os::Files::OpenAppend;
    using os::Files::WriteAll;

    bool Exists(const std::string& path) override;
    bool Size(const std::string& path, std::uint64_t& size) override;
    bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) override;
    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data, os::WriteRefusal& why) override;
    bool Remove(const std::string& path) override;
    std::unique_ptr<os::AppendFile> OpenAppend(const std::string& path, os::WriteRefusal& why) override;
    bool DirectoryExists(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool Copy(const std::string& from, const std::string& to, bool failIfExists) override;
    bool WritableByOthers(const std::string& path) override;

    // For scenarios and tests.
    void Put(const std::string& path, std::vector<std::uint8_t> data);
    void PutText(const std::string& path, const std::string& text);
    std::optional<std::vector<std::uint8_t>> Get(const std::string& path) const;
    std::string Text(const std::string& path) const;  // empty when missing
    std::vector<std::string> Paths() const;            // in the order of their lower-case keys
    void SetReadOnly(const std::string& path, bool readOnly);

    // A link at `path` to `target`: symbolic (or a junction), or a hard link (a second name).
    enum class LinkKind : std::uint8_t { Symbolic, Hard };
    void PlantLink(const std::string& path, const std::string& target, LinkKind kind = LinkKind::Symbolic);
    bool IsLink(const std::string& path) const;
    // After every write of `path`, another process puts `data` there.
    void SwapAfterWrite(const std::string& path, std::vector<std::uint8_t> data);
    // A folder or file that others than the administrators can write.
    void SetWritableByOthers(const std::string& path, bool writable);

    static std::string Key(const std::string& path);

private:
    struct File {
        std::string path;
        std::vector<std::uint8_t> data;
    };
    struct Link {
        std::string targetKey;
        LinkKind kind = LinkKind::Symbolic;
    };
    friend class MemoryAppendFile;
    void Append(const std::string& key, const std::string& path, const std::string& text);
    // The key a read of `key` reaches (a link's target); the refusal of a write at `key`.
    std::string Resolved(const std::string& key) const;
    os::WriteRefusal WriteRefusalAt(const std::string& key) const;

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::set<std::string> readOnly_;
    std::set<std::string> directories_;  // keys without a trailing "\\"; files need none to exist
    std::map<std::string, Link> links_;
    std::map<std::string, std::vector<std::uint8_t>> swaps_;
    std::set<std::string> writableByOthers_;
};

}  // namespace sim
