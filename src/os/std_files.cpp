// The machine's files through the C++ library. std::filesystem::path built from UTF-8 reaches
// Windows as UTF-16, so non-ASCII paths work on every system without a Win32 include here.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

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

class StdAppendFile final : public AppendFile {
public:
    explicit StdAppendFile(std::FILE* file) : file_(file) {}
    ~StdAppendFile() override { std::fclose(file_); }

    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_;
};

class StdFiles final : public Files {
public:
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

    bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) override {
        std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return static_cast<bool>(out.flush());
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

    std::unique_ptr<AppendFile> OpenAppend(const std::string& path) override {
#ifdef _WIN32
        std::FILE* file = _wfopen(FromUtf8(path).c_str(), L"a+t");
#else
        std::FILE* file = std::fopen(FromUtf8(path).c_str(), "a+");
#endif
        if (!file) return nullptr;
        return std::make_unique<StdAppendFile>(file);
    }
};

}  // namespace

Files& SystemFiles() {
    static StdFiles files;
    return files;
}

}  // namespace os
