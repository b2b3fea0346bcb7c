/*
 * Lists one controller class through the owned TDevMgr and turns each listed device into a
 * ControllerPorts holding its command I/O ranges. A device whose configuration cannot be read
 * still gets an empty entry, so the output keeps one entry per listed record.
 */
#include "lowlevel/dev_mgr_channels.h"

#include <string>

namespace lowlevel {

using os::ControllerKind;
using os::ControllerPorts;

int DevMgrChannels::ListControllers(ControllerKind kind, std::vector<ControllerPorts>& controllers) {
    controllers.clear();
    const char* classGuid = nullptr;
    switch (kind) {
        case ControllerKind::HardDiskController: classGuid = kHardDiskControllerGuid; break;
        case ControllerKind::ScsiAdapter: classGuid = kScsiAdapterGuid; break;
    }
    // A kind outside the two handled leaves no class to search, so nothing is listed.
    if (classGuid == nullptr) return 0;
    std::vector<RegDataRecord> listed;
    const int count = manager_.GetGuidRegistryInfoByDriver(classGuid, listed);
    for (int i = 0; i < count && i < static_cast<int>(listed.size()); ++i) {
        ControllerPorts& controller = controllers.emplace_back();
        tMyIOResource resources;
        if (!manager_.GetDeviceResources(listed[static_cast<std::size_t>(i)].instanceId, resources)) continue;
        for (std::size_t k = 0; k < resources.ioCount && k < resources.IO_Addr.size(); ++k) {
            controller.commandRanges.push_back(resources.IO_Addr[k]);
        }
    }
    return count;
}

}  // namespace lowlevel
