// The files the program writes as root: opened with O_NOFOLLOW (a symbolic link at the name is
// refused), without blocking on a FIFO, kept only when the descriptor is a plain file with one
// name, created 0644.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>

#include "os/file_writes.h"

namespace os::file_writes {
namespace {

// One write per call under the lock (the descriptor appends), so lines of several threads stay
// whole; the text reaches the system at once, nothing is buffered here.
class PosixAppendFile final : public AppendFile {
public:
    explicit PosixAppendFile(int descriptor) : descriptor_(descriptor) {}
    ~PosixAppendFile() override { ::close(descriptor_); }
    PosixAppendFile(const PosixAppendFile&) = delete;
    PosixAppendFile& operator=(const PosixAppendFile&) = delete;

    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        WriteWhole(descriptor_, text.data(), text.size());
    }

    static bool WriteWhole(int descriptor, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    std::mutex mutex_;
    int descriptor_;
};

// A descriptor open for writing on a plain file of one name, or -1 with the reason.
int OpenPlainFile(const std::filesystem::path& path, int flags, WriteRefusal& why) {
    const int descriptor =
        ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        // ELOOP: the last part of the name is a symbolic link. EISDIR, ENXIO: a directory, or a
        // FIFO or socket nobody reads.
        why = errno == ELOOP ? WriteRefusal::Link
              : errno == EISDIR || errno == ENXIO ? WriteRefusal::NotAFile
                                                  : WriteRefusal::Failed;
        return -1;
    }
    struct stat info {};
    why = ::fstat(descriptor, &info) != 0 ? WriteRefusal::Failed
          : !S_ISREG(info.st_mode)        ? WriteRefusal::NotAFile
          : info.st_nlink > 1             ? WriteRefusal::HardLink
                                          : WriteRefusal::None;
    const int status = ::fcntl(descriptor, F_GETFL);
    if (why == WriteRefusal::None && (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0))
        why = WriteRefusal::Failed;
    if (why != WriteRefusal::None) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::unique_ptr<AppendFile> OpenAppend(const std::filesystem::path& path, WriteRefusal& why) {
    const int descriptor = OpenPlainFile(path, O_APPEND, why);
    if (descriptor < 0) return nullptr;
    return std::make_unique<PosixAppendFile>(descriptor);
}

// Truncated only once the descriptor is known to be a plain file of one name.
bool WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& data, WriteRefusal& why) {
    const int descriptor = OpenPlainFile(path, 0, why);
    if (descriptor < 0) return false;
    const bool written =
        ::ftruncate(descriptor, 0) == 0 &&
        PosixAppendFile::WriteWhole(descriptor, reinterpret_cast<const char*>(data.data()), data.size());
    const bool closed = ::close(descriptor) == 0;
    why = written && closed ? WriteRefusal::None : WriteRefusal::Failed;
    return why == WriteRefusal::None;
}

bool WritableByOthers(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return true;
    return info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace os::file_writes
