#pragma once
// Another process of the machine for the tests of the single-instance lock: a child that runs a
// set-up (binds a socket name, takes a lock, makes a folder), optionally after becoming the user
// nobody, and then keeps whatever it holds until the object goes. Linux only; becoming nobody
// needs root.

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

namespace testing_support {

inline constexpr uid_t kNobody = 65534;

class HoldingProcess {
public:
    // `setUp` runs in the child (as nobody when `asNobody`); Ready() tells whether it succeeded.
    HoldingProcess(bool asNobody, const std::function<bool()>& setUp) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(hold_[1]);
            const bool switched = !asNobody || (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                                                ::setresuid(kNobody, kNobody, kNobody) == 0);
            const char answer = switched && setUp() ? 1 : 0;
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(hold_[0], &ignored, 1);  // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        char answer = 0;
        ready_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess() {
        ::close(hold_[1]);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    bool Ready() const { return ready_; }

private:
    int hold_[2] = {-1, -1};
    pid_t child_ = -1;
    bool ready_ = false;
};

// Binds `text` in the abstract socket namespace and listens there, for the life of the process
// (the descriptor is left open). False when the name cannot be had.
inline bool HoldSocketName(const std::string& text) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (descriptor < 0 || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    return ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(descriptor, 8) == 0;
}

}  // namespace testing_support
