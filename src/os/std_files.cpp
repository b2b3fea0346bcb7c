// The machine's files through the C++ library. std::filesystem::path built from UTF-8 reaches
// Windows as UTF-16, so non-ASCII paths work on every system without a Win32 include here. What
// the program writes goes through the system's own calls (os/file_writes.h).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "os/file_writes.h"
#include "os/files.h"

namespace os {
namespace {

// The program joins its paths with the Windows separator ("<program folder>\\xprofile.bin"); on
// POSIX systems a backslash is read as that separator, not as part of a file name.
std::filesystem::path FromUtf8(const std::string& path) {
    std::u8string text(path.begin(), path.end());
#if !defined(_WIN32)
    std::replace(text.begin(), text.end(), u8'\\', u8'/');
#endif
    return std::filesystem::path(text);
}

class StdFiles final : public Files {
public:
    using Files::OpenAppend;
    using Files::WriteAll;

    bool Exists(const std::string& path) override {
        std::error_code error;
        return std::filesystem::is_regular_file(FromUtf8(path), error);
    }

    bool Size(const std::string& path, std::uint64_t& size) override {
        std::error_code error;
        auto value = std::filesystem::file_size(FromUtf8(path), error);
        if (error) return false;
        size = value;
        return true;
    }

    bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& out) override {
        std::ifstream in(FromUtf8(path), std::ios::binary);
        if (!in) return false;
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in) return false;
        out.resize(length);
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
        out.resize(static_cast<std::size_t>(in.gcount()));
        return true;
    }

    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data, WriteRefusal& why) override {
        return file_writes::WriteAll(FromUtf8(path), data, why);
    }

    bool Remove(const std::string& path) override {
        std::error_code error;
        std::filesystem::remove(FromUtf8(path), error);
        return !error;
    }

    bool DirectoryExists(const std::string& path) override {
        std::error_code error;
        return std::filesystem::is_directory(FromUtf8(path), error);
    }

    bool MakeDirectory(const std::string& path) override {
        std::error_code error;
        std::filesystem::create_directory(FromUtf8(path), error);
        return !error && DirectoryExists(path);
    }

    // Read and written whole: the library's copy_file cannot replace a file on every system
    // (mingw's fails with overwrite_existing), and the files copied here are small programs.
    bool Copy(const std::string& from, const std::string& to, bool failIfExists) override {
        std::uint64_t size = 0;
        std::vector<std::uint8_t> data;
        if (!Size(from, size) || !ReadAt(from, 0, static_cast<std::size_t>(size), data) || data.size() != size)
            return false;
        if (failIfExists && Exists(to)) return false;
        return WriteAll(to, data);
    }

    std::unique_ptr<AppendFile> OpenAppend(const std::string& path, WriteRefusal& why) override {
        return file_writes::OpenAppend(FromUtf8(path), why);
    }

    bool WritableByOthers(const std::string& path) override { return file_writes::WritableByOthers(FromUtf8(path)); }
};

}  // namespace

const char* WriteRefusalText(WriteRefusal why) {
    switch (why) {
        case WriteRefusal::None: return "was opened";
        case WriteRefusal::Failed: return "cannot be opened";
        case WriteRefusal::Link: return "is a link, not followed";
        case WriteRefusal::NotAFile: return "is not a plain file";
        case WriteRefusal::HardLink: return "has more than one name (a hard link)";
    }
    return "cannot be opened";
}

Files& SystemFiles() {
    static StdFiles files;
    return files;
}

}  // namespace os
