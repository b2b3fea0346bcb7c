// The device manager's view of the controller a drive hangs on: the I/O and memory ranges of
// its allocated configuration, the ranges chosen for the drive's channel, and the transfer-timing
// settings the controller's driver keeps in the registry.

#include "lowlevel/dev_mgr.h"
#include "lowlevel/trace_format.h"

namespace lowlevel {

using os::IoRange;

namespace {

constexpr std::size_t kMaxRanges = 6;

// Assembles eight bytes little-endian; callers read the base at offset 8 and the end at offset 16.
std::uint64_t Le64(const os::ResourceDescriptorData& data, std::size_t offset) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(data[offset + i]) << (8 * i);
    return value;
}

// Ranges are inclusive: base 0x1F0, end 0x1F7 gives 8.
std::uint32_t Length(const IoRange& range) { return static_cast<std::uint32_t>(range.end - range.base + 1); }

// A timing value as the record keeps it: -1 as it is, anything else reduced to its highest set bit.
std::int32_t HighestBitOf(std::uint32_t value) {
    // 0 and 0xFFFFFFFF (-1) pass through; otherwise top doubles while at most half the value,
    // ending on the highest set bit: 0x1F gives 0x10, and 0x80000000 gives itself without
    // overflow.
    if (value == 0xFFFFFFFFu || value == 0) return static_cast<std::int32_t>(value);
    std::uint32_t top = 1;
    while ((value >> 1) >= top) top <<= 1;
    return static_cast<std::int32_t>(top);
}

}  // namespace

// A failed query still counts when it returned descriptors; its error is only traced. True when
// any port or memory range was kept, up to six of each.
bool TDevMgr::GetDevInstConfig(os::DeviceNode node, tMyIOResource& resources) {
    TempTrace("<< ========== Enter GetDevInstConfig ========== >>\n");
    resources = {};
    TempTrace(" Call fpCM_Get_First_Log_Conf\n");
    std::vector<os::ResourceDescriptorData> descriptors;
    const std::uint32_t result = env_.installer.AllocatedResources(node, descriptors);
    if (result != os::kCrSuccess && descriptors.empty()) {
        TempTrace(Format(" Return error code = %lX\n", static_cast<unsigned long>(result)));
        return false;
    }
    TempTrace(" Call While loop fpCM_Get_Next_Res_Des \n");
    for (const os::ResourceDescriptorData& data : descriptors) {
        TempTrace(" Call fpCM_Get_Res_Des_Data\n");
        const IoRange range{Le64(data, 8), Le64(data, 16)};
        if (range.base == 0 || range.end == 0) continue;
        // With bit 0x2 of byte 24 clear the range is ports. An 8-port range opens a new command
        // range; a 1-to-4-port range becomes the control range of the latest one, replacing an
        // earlier one, and is dropped when no command range came first. Example: 0x1F0-0x1F7 then
        // 0x3F6-0x3F6 fill IO_Addr[0] and controlAddr[0]. Other sizes are dropped.
        if ((data[24] & 0x2) == 0) {
            const std::uint64_t ports = range.end - range.base + 1;
            if (ports == 8 && resources.ioCount < kMaxRanges) {
                resources.IO_Addr[resources.ioCount++] = range;
            } else if (ports >= 1 && ports <= 4 && resources.ioCount >= 1 && resources.ioCount <= kMaxRanges) {
                resources.controlAddr[resources.ioCount - 1] = range;
            }
        } else if (resources.memCount < kMaxRanges) {
            resources.Mem_Addr[resources.memCount++] = range;
        }
    }
    if (result != os::kCrSuccess && result != os::kCrNoMoreResDes) {
        TempTrace(Format(" Return error code = %lX\n", static_cast<unsigned long>(result)));
    }
    return resources.ioCount > 0 || resources.memCount > 0;
}

bool TDevMgr::GetDeviceResources(const std::string& instanceId, tMyIOResource& resources) {
    os::DeviceNode node = 0;
    if (env_.installer.LocateDevNode(instanceId, node) != os::kCrSuccess) return false;
    return GetDevInstConfig(node, resources);
}

// The command range is the only one when there is one, otherwise the one UIAddress indexes: two
// ranges and UIAddress 1 give the second. Without a pick ioFound keeps the caller's value; a
// command range without a control range gives control base and length 0.
bool TDevMgr::ChooseRanges(RegDataRecord& record, const tMyIOResource& resources) {
    for (std::size_t t = 0; t < resources.memCount; ++t) {
        record.memoryRanges[t] = {static_cast<std::uint32_t>(resources.Mem_Addr[t].base), Length(resources.Mem_Addr[t])};
    }
    record.memoryRangeCount = resources.memCount;
    record.memoryFound = resources.memCount > 0;
    int chosen = -1;
    if (resources.ioCount == 1) {
        chosen = 0;
    } else if (record.UIAddress < resources.ioCount) {
        chosen = static_cast<int>(record.UIAddress);
    }
    if (chosen >= 0) {
        const IoRange& command = resources.IO_Addr[static_cast<std::size_t>(chosen)];
        const IoRange& control = resources.controlAddr[static_cast<std::size_t>(chosen)];
        record.ioFound = true;
        record.rangeCount = 2;
        record.commandBase = static_cast<std::uint32_t>(command.base);
        record.commandLength = Length(command);
        record.controlBase = static_cast<std::uint32_t>(control.base);
        record.controlLength = control.end == 0 ? 0 : Length(control);
    }
    return record.ioFound || record.memoryFound;
}

// port only picks the label; addresses are masked to 32 bits for %lX.
void TDevMgr::TraceRanges(const tMyIOResource& resources, int j, bool port) {
    Trace(Format("call GetDevInstConfig ... j=%d\n", j));
    for (int t = 0; t < resources.ioCount; ++t) {
        Trace(Format(port ? "Port IO Resource (%d)\n" : "IO Resource (%d)\n", t));
        Trace(Format("tMyIOResource.IO_Addr[t].IOD_Alloc_Base = %lX\n",
                     static_cast<unsigned long>(resources.IO_Addr[static_cast<std::size_t>(t)].base & 0xFFFFFFFFu)));
        Trace(Format("tMyIOResource.IO_Addr[t].IOD_Alloc_End = %lX\n",
                     static_cast<unsigned long>(resources.IO_Addr[static_cast<std::size_t>(t)].end & 0xFFFFFFFFu)));
    }
    for (int t = 0; t < resources.memCount; ++t) {
        Trace(Format("Mem IO Resource (%d)\n", t));
        Trace(Format("tMyIOResource.Mem_Addr[t].IOD_Alloc_Base = %lX\n",
                     static_cast<unsigned long>(resources.Mem_Addr[static_cast<std::size_t>(t)].base & 0xFFFFFFFFu)));
        Trace(Format("tMyIOResource.Mem_Addr[t].IOD_Alloc_End = %lX\n",
                     static_cast<unsigned long>(resources.Mem_Addr[static_cast<std::size_t>(t)].end & 0xFFFFFFFFu)));
    }
}

// A drive node or parent that cannot be found leaves record j as it was.
void TDevMgr::ReadRecordNodes(int j) {
    RegDataRecord& record = mRegData[static_cast<std::size_t>(j)];
    Trace(Format("call fpCM_Locate_DevNode ... j=%d\n", j));
    os::DeviceNode node = 0;
    if (env_.installer.LocateDevNode(record.instanceId, node) != os::kCrSuccess) return;
    Trace(Format("call fpCM_Get_Parent ... j=%d\n", j));
    os::DeviceNode parent = 0;
    if (env_.installer.GetParent(node, parent) != os::kCrSuccess) return;
    Trace(Format("call fpCM_Get_Device_ID ... j=%d\n", j));
    // Built from the drive's own ID, so the chain's head is the drive's parent.
    record.parentChain = GetParentNodeInfo(record.instanceId);
    Trace(Format("call fpCM_Get_DevNode_Registry_Property ... j=%d\n", j));
    std::vector<std::uint8_t> address;
    if (env_.installer.GetDevNodeRegistryProperty(parent, os::CmPropertyOf(os::DeviceProperty::Address), 4, address) ==
            os::kCrSuccess &&
        !address.empty()) {
        record.UIAddress = address[0];
    }
    Trace(Format("Check UINumber ... j=%d\n", j));
    // The channel number is the UI number of the nearest ancestor that has one.
    for (const DevNodeInfo* chain = record.parentChain.get(); chain != nullptr; chain = chain->next.get()) {
        if (!chain->uiNumberValid) continue;
        record.channelNumber = chain->uiNumber;
        record.channelNumberKnown = true;
        break;
    }
    // For a SCSI-enumerated drive the path ID replaces the parent's address as the index into the
    // command ranges.
    if (record.enumerator.rfind("SCSI", 0) == 0) record.UIAddress = record.scsiAddress.pathId;

    // Cleared so ranges from an earlier read cannot survive a search that finds none.
    record.ioFound = record.memoryFound = false;
    record.rangeCount = record.commandBase = record.commandLength = record.controlBase = record.controlLength = 0;
    record.memoryRangeCount = 0;
    tMyIOResource resources;
    if (GetDevInstConfig(parent, resources) && ChooseRanges(record, resources)) {
        TempTrace(Format("regData[%d].UIAddress = %d\n", j, static_cast<int>(record.UIAddress)));
        TraceRanges(resources, j, true);
        return;
    }
    // The grandparent's configuration is tried next; its trace lines carry no Port label.
    Trace("IO Address not found \n");
    os::DeviceNode grandparent = 0;
    if (env_.installer.GetParent(parent, grandparent) == os::kCrSuccess) {
        Trace("Get parent for IO Address \n");
        if (GetDevInstConfig(grandparent, resources) && ChooseRanges(record, resources)) {
            TraceRanges(resources, j, false);
            return;
        }
    }
    // A standard dual-channel controller that lists no resources: its channels sit on the
    // legacy ports.
    if (record.channelNumberKnown && record.channelNumber == 0 && record.parentChain != nullptr &&
        record.parentChain->instanceId.find("PCIIDE\\IDECHANNEL") != std::string::npos && record.UIAddress <= 1) {
        record.ioFound = true;
        record.rangeCount = 2;
        // UIAddress 0 picks 0x1F0 and 0x3F6, UIAddress 1 picks 0x170 and 0x376.
        record.commandBase = record.UIAddress == 0 ? 0x1F0 : 0x170;
        record.commandLength = 8;
        record.controlBase = record.UIAddress == 0 ? 0x3F6 : 0x376;
        record.controlLength = 1;
    }
}

// Only IDE records with a valid SCSI address are read. False when there are no records, or when
// any record's target has no name or its key cannot be opened; the remaining records are still
// read.
bool TDevMgr::LoadTxModeSetting() {
    if (recordCount_ <= 0) return false;
    bool result = true;
    for (int i = 0; i < recordCount_; ++i) {
        RegDataRecord& record = mRegData[static_cast<std::size_t>(i)];
        if (!record.ide || !record.scsiAddressValid) continue;
        const unsigned target = record.scsiAddress.targetId;
        const DevNodeInfo* head = record.parentChain.get();
        std::string path;
        std::string current;
        std::string allowed;
        std::string userAllowed;
        // On NT version 6.0 with product type 1 and no memory range found, the values sit per
        // target under the chain head's Enum key, and both allowed fields read the same Supported
        // value.
        if (nt_ && major_ == 6 && minor_ == 0 && productType_ == 1 && !record.memoryFound) {
            path = "SYSTEM\\CurrentControlSet\\Enum\\" + (head ? head->instanceId : std::string()) +
                   "\\Device Parameters\\Target" + std::to_string(target);
            current = "DeviceTimingMode";
            allowed = userAllowed = "DeviceTimingModeSupported";
        } else {
            // Elsewhere only targets 0 and 1 have names: target 1 reads SlaveDeviceTimingMode,
            // SlaveDeviceTimingModeAllowed and UserSlaveDeviceTimingModeAllowed.
            if (target > 1) {
                result = false;
                continue;
            }
            const std::string prefix = target == 0 ? "Master" : "Slave";
            path = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + (head ? head->driverKey : std::string());
            current = prefix + "DeviceTimingMode";
            allowed = prefix + "DeviceTimingModeAllowed";
            userAllowed = "User" + prefix + "DeviceTimingModeAllowed";
        }
        auto key = env_.registry.OpenKey(os::RegistryRoot::LocalMachine, path, os::RegistryAccess::Read);
        if (key == nullptr) {
            result = false;
            continue;
        }
        // A missing value, or one that is not a DWORD, leaves the field as it was.
        auto read = [&](const std::string& name, std::int32_t& out) {
            os::RegistryValue value;
            if (!key->Read(name, value) || value.type != os::RegistryType::Dword) return;
            out = HighestBitOf(value.number);
        };
        read(current, record.currentMode);
        read(allowed, record.allowedModes);
        read(userAllowed, record.userAllowedModes);
    }
    return result;
}

}  // namespace lowlevel
