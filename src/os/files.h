#pragma once
// Files of the machine: the external firmware image, "xprofile.bin", the run log and the files
// written for the next boot. Paths are UTF-8; the Win32 implementation converts them to UTF-16.
//
// The program runs as administrator (root on Linux), so it never writes through a name that
// someone else could have pointed at another file: a file it writes is opened without following
// a symbolic link, junction or other reparse point, and is refused when it is not a plain file or
// has more than one name (a hard link). New files get the folder's usual rights (0644 on POSIX).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A text file opened for appending ("a+t"): on Windows every "\n" is written as CR LF.
// Write puts the whole text out with one write under the file's lock, straight to the system (no
// buffer of the program's own in between, so nothing is lost when the process dies), and lines of
// several threads never mix inside one another. Errors are ignored: a log never stops a run.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // `text` with "\n" line ends, each written as the file's own line end.
    virtual void Write(std::string_view text) = 0;
    // The bytes that end a line in this file: "\r\n" in a Windows text file, "\n" elsewhere.
    virtual std::string_view LineEnd() const { return "\n"; }
    // `lines` already ending every line in LineEnd(), written as they are with one write. The
    // run log and the command trace compose their lines so, sparing a pass over every character.
    virtual void WriteLines(std::string_view lines) { Write(lines); }
};

// Writes `text`, one space and the file's line end as one line with one write: how the run log,
// the command trace and the workers end their lines.
// A text that breaks its own lines (rare) goes the converting way, so the bytes stay the same.
inline void WriteLogLine(AppendFile& file, std::string_view text) {
    const std::string_view end = file.LineEnd();
    if (end != "\n" && text.find('\n') != std::string_view::npos) {
        file.Write(std::string(text) + " \n");
        return;
    }
    std::string line;
    line.reserve(text.size() + 1 + end.size());
    line.append(text);
    line.push_back(' ');
    line.append(end);
    file.WriteLines(line);
}

// Why a file was not opened for writing.
enum class WriteRefusal : std::uint8_t {
    None,      // it was opened
    Failed,    // the system could not open or write it (no folder, no right, disk full, ...)
    Link,      // the name is a symbolic link, junction or other reparse point
    NotAFile,  // a directory, device, pipe or socket
    HardLink,  // the file has more than one name
};

// A short text that follows the file's name: "is a link, not followed", ...
const char* WriteRefusalText(WriteRefusal why);

// The text as a Windows text file holds it: every "\n" becomes CR LF.
inline std::string WithCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') converted.push_back('\r');
        converted.push_back(c);
    }
    return converted;
}

class Files {
public:
    virtual ~Files() = default;

    // True when `path` names an existing regular file.
    virtual bool Exists(const std::string& path) = 0;

    // Size in bytes; false when the file cannot be opened.
    virtual bool Size(const std::string& path, std::uint64_t& size) = 0;

    // Reads up to `length` bytes from `offset` into `out` (resized to what was read);
    // false when the file cannot be opened or the position cannot be reached.
    virtual bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length,
                        std::vector<std::uint8_t>& out) = 0;

    // Creates or replaces the file with `data`; false on any error, `why` telling which. A link
    // or anything but a plain file of one name at `path` is refused and left as it is.
    virtual bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data, WriteRefusal& why) = 0;
    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) {
        WriteRefusal why = WriteRefusal::None;
        return WriteAll(path, data, why);
    }

    // Deletes the file; false when it could not be deleted (a missing file is not an error).
    virtual bool Remove(const std::string& path) = 0;

    // Opens (creating when needed) a text file for appending; null when it cannot be opened or
    // is refused as WriteAll refuses, `why` telling which.
    virtual std::unique_ptr<AppendFile> OpenAppend(const std::string& path, WriteRefusal& why) = 0;
    std::unique_ptr<AppendFile> OpenAppend(const std::string& path) {
        WriteRefusal why = WriteRefusal::None;
        return OpenAppend(path, why);
    }

    // True when `path` names an existing directory.
    virtual bool DirectoryExists(const std::string& path) = 0;

    // Creates a directory whose parent exists; true when it exists afterwards.
    virtual bool MakeDirectory(const std::string& path) = 0;

    // Copies a file; with `failIfExists` an existing target is an error. False on any error.
    virtual bool Copy(const std::string& from, const std::string& to, bool failIfExists) = 0;

    // True when someone other than the administrators (root on POSIX) can write into the folder,
    // or change or replace the file, at `path`; also when that cannot be told. On Windows: an
    // owner other than Administrators, SYSTEM or TrustedInstaller, no access list at all, or a
    // grant of a write, delete or ownership right to anyone else. On POSIX: an owner other than
    // root, or write permission for the group or others.
    virtual bool WritableByOthers(const std::string& path) = 0;
};

// True when `path` holds exactly `content`, read back in chunks (a file that is longer, shorter or
// different anywhere is not it): what the program checks before it reuses or starts a file it
// wrote from its own data.
inline bool FileHolds(Files& files, const std::string& path, std::span<const std::uint8_t> content) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::uint64_t size = 0;
    if (!files.Exists(path) || !files.Size(path, size) || size != content.size()) return false;
    std::vector<std::uint8_t> chunk;
    for (std::size_t offset = 0; offset < content.size(); offset += chunk.size()) {
        const std::size_t length = std::min(kChunk, content.size() - offset);
        if (!files.ReadAt(path, offset, length, chunk) || chunk.size() != length) return false;
        if (!std::equal(chunk.begin(), chunk.end(), content.begin() + static_cast<std::ptrdiff_t>(offset))) return false;
    }
    return true;
}

// The files of the real machine, relative paths resolved against the current directory.
Files& SystemFiles();

}  // namespace os
