#pragma once
// The single-instance lock of the Linux program, made so that no other user can hold it first.
//
// The lock of a name is an exclusive flock on the file "<scope><name>.lock" in a lock folder that
// only the process's own user can write: root's "/run/zerfin" (made 0700 when missing), another
// user's $XDG_RUNTIME_DIR. The folder is used only when it is a real folder (no symbolic link)
// owned by the effective user with no access for group or others; the lock file is opened
// without following a link, made 0600, and used only when it is a regular file of that user.
// Nothing in such a folder can have been put there by someone else, and the kernel drops the
// flock with the process, so a lock is never left behind.
//
// Without a usable folder the lock is a name in the abstract socket namespace that includes the
// user id. Any user may bind any such name, so a bound name counts as another copy only when the
// process listening on it runs under the same effective user (its peer credentials); a name held
// by someone else neither stops nor ends a run, which then goes on without the lock. Every
// refusal is said once on the diagnostics stream (the terminal's standard error).

#include <iosfwd>
#include <memory>
#include <set>
#include <string>

#include "os/system_info.h"

namespace os::posix {

inline constexpr const char* kRootLockFolder = "/run/zerfin";

// The lock folder of this process when none is given: "/run/zerfin" for root, otherwise
// $XDG_RUNTIME_DIR; empty when there is none (not root, variable unset or not absolute).
std::string DefaultLockFolder();

class InstanceLocks {
public:
    // `folder`: where the lock files go, made 0700 when missing; empty: no folder, socket names
    // only. `scope` goes before every name (runs side by side in tests give their own).
    InstanceLocks(std::string folder, std::string scope, std::ostream& diagnostics);
    ~InstanceLocks();
    InstanceLocks(const InstanceLocks&) = delete;
    InstanceLocks& operator=(const InstanceLocks&) = delete;

    // True when another copy run by this user holds the lock of `name`.
    bool Held(const std::string& name);

    // Takes the lock of `name` for as long as the returned object lives. Null when another copy
    // holds it or it cannot be taken.
    std::unique_ptr<NamedMutex> Take(const std::string& name);

private:
    // The checked lock folder, opened at the first use; -1 when there is none or it was refused.
    int Folder();
    // The lock file of `name`, opened and checked; -1 when refused (said on the diagnostics).
    int OpenLockFile(const std::string& name);
    bool NameHeld(const std::string& name);
    std::unique_ptr<NamedMutex> TakeName(const std::string& name);
    void Say(const std::string& text);

    std::string folder_;
    std::string scope_;
    std::ostream& diagnostics_;
    int folderDescriptor_ = -1;
    bool folderChecked_ = false;
    std::set<std::string> said_;
};

}  // namespace os::posix
