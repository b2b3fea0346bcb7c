#pragma once
// What a Linux process needs to send vendor commands to an optical drive: the kernel passes
// SG_IO commands outside its short list of harmless ones only for a process holding
// CAP_SYS_RAWIO, and only through a node opened for writing. Root normally holds the capability
// and may write every node; a service given the capability also needs write access to the nodes.

#include <string>
#include <vector>

namespace os::posix {

// True when the process's effective capability set holds CAP_SYS_RAWIO.
bool HoldsRawIoCapability();

// True when the process may send vendor commands to every node of `deviceNodes`: it holds
// CAP_SYS_RAWIO and may open each node for writing (checked with the effective ids). With no
// node at all, the capability decides.
bool MayPassThrough(const std::vector<std::string>& deviceNodes);

}  // namespace os::posix
