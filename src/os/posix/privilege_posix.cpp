/*
 * Decides whether the process may pass vendor commands to optical drives: a raw capget call checks
 * CAP_SYS_RAWIO, then each node is tested for write access with the effective ids.
 */
#include "os/posix/privilege_posix.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os::posix {

bool HoldsRawIoCapability() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    // pid 0 asks about the caller itself. Version 3 fills two 32-bit words per set, and the
    // assertion below keeps the bit in the first.
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    static_assert(CAP_SYS_RAWIO < 32, "CAP_SYS_RAWIO lies in the first word of the sets");
    return (data[0].effective & (1u << CAP_SYS_RAWIO)) != 0;
}

bool MayPassThrough(const std::vector<std::string>& deviceNodes) {
    if (!HoldsRawIoCapability()) return false;
    for (const std::string& node : deviceNodes) {
        // AT_EACCESS tests with the effective ids, as the real open would; the first refused node
        // decides.
        if (::faccessat(AT_FDCWD, node.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    return true;
}

}  // namespace os::posix
