/*
 * Implements os::Files over in-memory maps guarded by one mutex. files_ holds contents under
 * normalized keys, links_ redirects reads and refuses writes, and swaps_ replaces what a write
 * stores. readOnly_ refuses writes and removal, and directories_ and writableByOthers_ are plain
 * name sets. Every public call normalizes its path with Key so the maps agree on spelling. Append
 * handles write back through Append with the key fixed at open, so write checks happen once, in
 * OpenAppend.
 */
#include "sim/memory_files.h"

#include <algorithm>
#include <cctype>

namespace sim {

class MemoryAppendFile final : public os::AppendFile {
public:
    MemoryAppendFile(MemoryFiles& files, std::string key, std::string path)
        : files_(files), key_(std::move(key)), path_(std::move(path)) {}
    // Each Write takes the lock anew through Append; the handle holds a reference to MemoryFiles
    // and must not outlive it.
    void Write(std::string_view text) override { files_.Append(key_, path_, std::string(text)); }

private:
    MemoryFiles& files_;
    std::string key_;
    std::string path_;
};

std::string MemoryFiles::Key(const std::string& path) {
    std::string key = path;
    // "C:/Temp/Log.TXT" becomes "c:\temp\log.txt".
    for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string MemoryFiles::Resolved(const std::string& key) const {
    const auto link = links_.find(key);
    // Follows one link only: the target key is not looked up again in links_.
    return link == links_.end() ? key : link->second.targetKey;
}

os::WriteRefusal MemoryFiles::WriteRefusalAt(const std::string& key) const {
    const auto link = links_.find(key);
    // A link at the key refuses the write before read-only is considered, and a hard link reports
    // its own refusal.
    if (link != links_.end()) return link->second.kind == LinkKind::Hard ? os::WriteRefusal::HardLink : os::WriteRefusal::Link;
    return readOnly_.count(key) ? os::WriteRefusal::Failed : os::WriteRefusal::None;
}

bool MemoryFiles::Exists(const std::string& path) {
    std::lock_guard lock(mutex_);
    return files_.count(Resolved(Key(path))) != 0;
}

bool MemoryFiles::Size(const std::string& path, std::uint64_t& size) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(Resolved(Key(path)));
    if (found == files_.end()) return false;
    size = found->second.data.size();
    return true;
}

bool MemoryFiles::ReadAt(const std::string& path, std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(Resolved(Key(path)));
    if (found == files_.end()) return false;
    const auto& data = found->second.data;
    // An offset equal to the size succeeds with an empty result; only an offset past the end
    // fails.
    if (offset > data.size()) return false;
    // Clipped at the end: a 10-byte file read at offset 8 for 5 bytes yields 2.
    const std::size_t count = std::min<std::uint64_t>(length, data.size() - offset);
    out.assign(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(offset + count));
    return true;
}

bool MemoryFiles::WriteAll(const std::string& path, const std::vector<std::uint8_t>& data, os::WriteRefusal& why) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    // Checked at the key itself, not its link target, so a link is never written through.
    why = WriteRefusalAt(key);
    if (why != os::WriteRefusal::None) return false;
    const auto swap = swaps_.find(key);
    // A planted swap replaces the program's bytes on every write of this key, and the stored path
    // takes this call's spelling.
    files_[key] = File{path, swap == swaps_.end() ? data : swap->second};
    return true;
}

bool MemoryFiles::Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    // Link removal is tried first, so a read-only mark at the same key does not stop it.
    if (links_.erase(key) != 0) return true;  // the link goes, its target stays
    if (readOnly_.count(key)) return false;
    // Removing a name that holds no file still returns true.
    files_.erase(key);
    return true;
}

std::unique_ptr<os::AppendFile> MemoryFiles::OpenAppend(const std::string& path, os::WriteRefusal& why) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    why = WriteRefusalAt(key);
    if (why != os::WriteRefusal::None) return nullptr;
    // try_emplace keeps an existing file's bytes, so opening appends rather than truncates.
    files_.try_emplace(key, File{path, {}});
    return std::make_unique<MemoryAppendFile>(*this, key, path);
}

void MemoryFiles::Append(const std::string& key, const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Recreates the file if it was removed after opening; read-only marks and links planted after
    // opening are not checked here.
    auto& file = files_.try_emplace(key, File{path, {}}).first->second;
    for (char c : text) {
        // Text that already holds "\r\n" becomes "\r\r\n".
        if (c == '\n') file.data.push_back('\r');
        file.data.push_back(static_cast<std::uint8_t>(c));
    }
}

void MemoryFiles::Put(const std::string& path, std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    // Bypasses links, read-only marks and swaps, for setting up scenarios.
    files_[Key(path)] = File{path, std::move(data)};
}

void MemoryFiles::PutText(const std::string& path, const std::string& text) { Put(path, {text.begin(), text.end()}); }

std::optional<std::vector<std::uint8_t>> MemoryFiles::Get(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(Resolved(Key(path)));
    if (found == files_.end()) return std::nullopt;
    return found->second.data;
}

std::string MemoryFiles::Text(const std::string& path) const {
    const auto data = Get(path);
    // A missing file and an empty one both give the empty string.
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::vector<std::string> MemoryFiles::Paths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [key, file] : files_) paths.push_back(file.path);
    return paths;
}

void MemoryFiles::PlantLink(const std::string& path, const std::string& target, LinkKind kind) {
    std::lock_guard lock(mutex_);
    // Both sides are normalized; planting again at the same path replaces the earlier link.
    links_[Key(path)] = Link{Key(target), kind};
}

bool MemoryFiles::IsLink(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return links_.count(Key(path)) != 0;
}

void MemoryFiles::SwapAfterWrite(const std::string& path, std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    swaps_[Key(path)] = std::move(data);
}

void MemoryFiles::SetReadOnly(const std::string& path, bool readOnly) {
    std::lock_guard lock(mutex_);
    if (readOnly) {
        readOnly_.insert(Key(path));
    } else {
        readOnly_.erase(Key(path));
    }
}

}  // namespace sim

namespace sim {
namespace {

std::string DirectoryKey(const std::string& path) {
    std::string key = MemoryFiles::Key(path);
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
}

std::string ParentKey(const std::string& key) {
    const auto slash = key.rfind('\\');
    // A key without a backslash has the empty parent, which IsRoot treats as existing.
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// "C:" (a drive root) always exists, as does the empty parent of a relative name.
bool IsRoot(const std::string& key) { return key.empty() || (key.size() == 2 && key[1] == ':'); }

}  // namespace

bool MemoryFiles::DirectoryExists(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string key = DirectoryKey(path);
    return IsRoot(key) || directories_.count(key) != 0;
}

bool MemoryFiles::MakeDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string key = DirectoryKey(path);
    if (IsRoot(key) || directories_.count(key)) return true;
    // A name already used by a file cannot become a directory.
    if (files_.count(key)) return false;
    const std::string parent = ParentKey(key);
    // No parents are created: "c:\a\b" fails until "c:\a" has been made.
    if (!IsRoot(parent) && !directories_.count(parent)) return false;
    directories_.insert(key);
    return true;
}

void MemoryFiles::SetWritableByOthers(const std::string& path, bool writable) {
    std::lock_guard lock(mutex_);
    if (writable) {
        // Files and folders share this set through DirectoryKey, so a trailing backslash makes no
        // difference.
        writableByOthers_.insert(DirectoryKey(path));
    } else {
        writableByOthers_.erase(DirectoryKey(path));
    }
}

bool MemoryFiles::WritableByOthers(const std::string& path) {
    std::lock_guard lock(mutex_);
    return writableByOthers_.count(DirectoryKey(path)) != 0;
}

bool MemoryFiles::Copy(const std::string& from, const std::string& to, bool failIfExists) {
    std::lock_guard lock(mutex_);
    const auto source = files_.find(Resolved(Key(from)));
    const std::string target = Key(to);
    // The source follows links; the target refuses links and read-only marks as WriteAll does, but
    // swaps are not applied.
    if (source == files_.end() || WriteRefusalAt(target) != os::WriteRefusal::None) return false;
    // failIfExists looks only for a real file at the target key.
    if (failIfExists && files_.count(target)) return false;
    auto data = source->second.data;
    files_[target] = File{to, std::move(data)};
    return true;
}

}  // namespace sim
