#include "os/posix/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace os::posix {
namespace {

// A held lock: a locked lock file or a listening socket; closing the descriptor lets it go.
class DescriptorMutex final : public NamedMutex {
public:
    explicit DescriptorMutex(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorMutex() override { ::close(descriptor_); }
    DescriptorMutex(const DescriptorMutex&) = delete;
    DescriptorMutex& operator=(const DescriptorMutex&) = delete;

private:
    int descriptor_;
};

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why a folder or file whose status is `status` is not one of this user's own with no access for
// others; empty when it is. `folder` asks for a folder, otherwise a regular file.
std::string Refusal(const struct stat& status, bool folder) {
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) return folder ? "it is not a folder" : "it is not a regular file";
    if (status.st_uid != ::geteuid()) return "it belongs to user " + std::to_string(status.st_uid);
    if (folder && (status.st_mode & 077) != 0) return "group or others have access to it (mode " + Octal(status.st_mode) + ")";
    return {};
}

// Why opening without following a link failed with `error`.
std::string OpenRefusal(int error) {
    if (error == ELOOP) return "it is a symbolic link";
    if (error == ENOTDIR) return "it is not a folder";
    return std::string("it cannot be opened (") + std::strerror(error) + ")";
}

// The abstract address of a lock name, and its length. The user id is part of the name, so that
// the copies of different users do not meet.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::string text = "zerfin-instance:" + std::to_string(::geteuid()) + ":" + name;
    const std::size_t length = std::min(text.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, text.data(), length);  // sun_path[0] stays 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int BindAbstract(const std::string& name, int& error) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The user id of the process listening on the abstract lock name; -1 when none listens there
// or it cannot be told.
long ListenerUser(const std::string& name) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return -1;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    long user = -1;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
        user = static_cast<long>(credentials.uid);
    }
    ::close(probe);
    return user;
}

}  // namespace

std::string DefaultLockFolder() {
    if (::geteuid() == 0) return kRootLockFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' ? std::string(runtime) : std::string();
}

InstanceLocks::InstanceLocks(std::string folder, std::string scope, std::ostream& diagnostics)
    : folder_(std::move(folder)), scope_(std::move(scope)), diagnostics_(diagnostics) {}

InstanceLocks::~InstanceLocks() {
    if (folderDescriptor_ >= 0) ::close(folderDescriptor_);
}

bool InstanceLocks::Held(const std::string& name) {
    if (Folder() >= 0) {
        if (const int file = OpenLockFile(name); file >= 0) {
            const bool held = ::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(file);  // lets go of the lock if this call got it
            return held;
        }
    }
    return NameHeld(name);
}

std::unique_ptr<NamedMutex> InstanceLocks::Take(const std::string& name) {
    if (Folder() >= 0) {
        if (const int file = OpenLockFile(name); file >= 0) {
            if (::flock(file, LOCK_EX | LOCK_NB) == 0) return std::make_unique<DescriptorMutex>(file);
            ::close(file);
            return nullptr;
        }
    }
    return TakeName(name);
}

int InstanceLocks::Folder() {
    if (folderChecked_) return folderDescriptor_;
    folderChecked_ = true;
    if (folder_.empty()) return -1;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::open(folder_.c_str(), kFlags);
    if (descriptor < 0 && errno == ENOENT && (::mkdir(folder_.c_str(), 0700) == 0 || errno == EEXIST))
        descriptor = ::open(folder_.c_str(), kFlags);
    std::string refusal;
    if (descriptor < 0) {
        const int error = errno;
        // A link to a folder fails as "not a folder": it is said as what it is.
        struct stat link{};
        refusal = ::lstat(folder_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? "it is a symbolic link" : OpenRefusal(error);
    } else if (struct stat status{}; ::fstat(descriptor, &status) != 0) {
        refusal = std::string("its status cannot be read (") + std::strerror(errno) + ")";
    } else {
        refusal = Refusal(status, true);
    }
    if (!refusal.empty()) {
        if (descriptor >= 0) ::close(descriptor);
        Say("zerfin: the lock folder " + folder_ + " is not used: " + refusal +
            "; the single-instance lock is a socket name that counts only when a copy of the same user holds it");
        return -1;
    }
    folderDescriptor_ = descriptor;
    return folderDescriptor_;
}

int InstanceLocks::OpenLockFile(const std::string& name) {
    std::string file = scope_ + name + ".lock";
    std::replace(file.begin(), file.end(), '/', '_');
    const int descriptor =
        ::openat(folderDescriptor_, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    std::string refusal;
    if (descriptor < 0) {
        refusal = OpenRefusal(errno);
    } else if (struct stat status{}; ::fstat(descriptor, &status) != 0) {
        refusal = std::string("its status cannot be read (") + std::strerror(errno) + ")";
    } else {
        refusal = Refusal(status, false);
    }
    if (refusal.empty()) return descriptor;
    if (descriptor >= 0) ::close(descriptor);
    Say("zerfin: the lock file " + folder_ + "/" + file + " is not used: " + refusal +
        "; the single-instance lock is a socket name that counts only when a copy of the same user holds it");
    return -1;
}

bool InstanceLocks::NameHeld(const std::string& name) {
    int error = 0;
    if (const int descriptor = BindAbstract(scope_ + name, error); descriptor >= 0) {
        ::close(descriptor);
        return false;
    }
    if (error != EADDRINUSE) return false;
    const long user = ListenerUser(scope_ + name);
    if (user == static_cast<long>(::geteuid())) return true;
    Say("zerfin: the socket name of the single-instance lock is held by " +
        (user < 0 ? std::string("a process that does not answer") : "user " + std::to_string(user)) +
        "; it does not count as another copy, and this run goes on without the lock");
    return false;
}

std::unique_ptr<NamedMutex> InstanceLocks::TakeName(const std::string& name) {
    int error = 0;
    const int descriptor = BindAbstract(scope_ + name, error);
    if (descriptor < 0) return nullptr;
    // A later copy asks the listener who it is.
    if (::listen(descriptor, 8) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<DescriptorMutex>(descriptor);
}

void InstanceLocks::Say(const std::string& text) {
    if (said_.insert(text).second) diagnostics_ << text << "\n" << std::flush;
}

}  // namespace os::posix
