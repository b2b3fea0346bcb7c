#pragma once
// Files of the machine: the external firmware image, "xprofile.bin", the run log and the files
// written for the next boot. Paths are UTF-8; the Win32 implementation converts them to UTF-16.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A text file opened for appending ("a+t"): on Windows every "\n" is written as CR LF.
// Write puts the whole text out with one write under the file's lock and flushes it, so lines
// of several threads never mix inside one another.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual void Write(std::string_view text) = 0;  // errors are ignored: a log never stops a run
};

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

    // Creates or replaces the file with `data`; false on any error.
    virtual bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) = 0;

    // Deletes the file; false when it could not be deleted (a missing file is not an error).
    virtual bool Remove(const std::string& path) = 0;

    // Opens (creating when needed) a text file for appending; null when it cannot be opened.
    virtual std::unique_ptr<AppendFile> OpenAppend(const std::string& path) = 0;

    // True when `path` names an existing directory.
    virtual bool DirectoryExists(const std::string& path) = 0;

    // Creates a directory whose parent exists; true when it exists afterwards.
    virtual bool MakeDirectory(const std::string& path) = 0;

    // Copies a file; with `failIfExists` an existing target is an error. False on any error.
    virtual bool Copy(const std::string& from, const std::string& to, bool failIfExists) = 0;
};

// The files of the real machine, relative paths resolved against the current directory.
Files& SystemFiles();

}  // namespace os
