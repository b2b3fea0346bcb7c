/*
 * Simulates a Windows device tree together with the SetupAPI and Config Manager calls a program
 * makes against it. Nodes sit in a vector and are linked by parent index; node 0 is the node that
 * parentless nodes attach to, and the node handles given out are index + 1. GetClassDevs records a
 * snapshot of matching node indices under a numbered set handle. The SetupDi calls check a set
 * handle and a node handle, while the CM calls use node handles alone. Every public call takes the
 * one mutex and then checks, through Bound, that its entry point is declared. Removal hides a
 * subtree and re-enumeration restores it; these, like start and stop, are appended to an event
 * log.
 */
#include "sim/device_tree.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

constexpr const char* kSetupApi = "setupapi.dll";
constexpr const char* kConfigManager = "cfgmgr32.dll";
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kCrBufferSmall = 0x1A;
constexpr std::uint32_t kCrNoSuchValue = 0x25;
constexpr std::uint32_t kCrInvalidMachine = 0x1C;
// The only machine handle ConnectMachine gives out; the _Ex calls refuse every other value.
constexpr std::uint32_t kMachineHandle = 0x4D43;

// Instance ids, GUIDs and machine names are all compared through this, so matching ignores letter
// case.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Appends the text and a terminating NUL, which is the string layout PropertyBytes returns.
void AppendText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Little-endian: the low byte comes first.
void AppendDword(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes eight little-endian bytes at a fixed descriptor offset; offset + 8 must stay within the
// descriptor.
void Put64(os::ResourceDescriptorData& data, std::size_t offset, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void DeclareDeviceInstallLibraries(LibraryState& libraries) {
    // Bound checks these lists, so any entry point left out of them makes its call fail.
    // CM_Connect_MachineA is listed under setupapi.dll, which is where ConnectMachine looks for
    // it.
    libraries.exports["setupapi.dll"] = {
        "SetupDiGetClassDevsA", "SetupDiEnumDeviceInfo", "SetupDiEnumDeviceInterfaces",
        "SetupDiGetDeviceInterfaceDetailA", "SetupDiDestroyDeviceInfoList", "SetupDiGetDeviceRegistryPropertyA",
        "SetupDiGetClassImageIndex", "SetupDiCallClassInstaller", "SetupDiSetClassInstallParamsA",
        "SetupDiOpenClassRegKey", "SetupDiGetClassImageList", "SetupDiDestroyClassImageList",
        "SetupDiGetDeviceInstanceIdA", "SetupDiGetDeviceInstallParamsA", "CM_Connect_MachineA"};
    libraries.exports["cfgmgr32.dll"] = {
        "CM_Get_Device_IDA", "CM_Get_Child", "CM_Get_DevNode_Registry_PropertyA", "CM_Get_Sibling", "CM_Get_Parent",
        "CM_Get_DevNode_Status", "CM_Locate_DevNodeA", "CM_Locate_DevNode_ExA", "CM_Reenumerate_DevNode",
        "CM_Reenumerate_DevNode_Ex", "CM_Get_First_Log_Conf", "CM_Get_Next_Log_Conf", "CM_Get_Next_Res_Des",
        "CM_Get_Res_Des_Data", "CM_Free_Res_Des_Handle", "CM_Free_Log_Conf_Handle"};
}

// SetupAPI calls clear the thread's last error when they succeed; a missing entry point leaves
// error 127.
bool DeviceTree::Bound(const char* library, const char* entry) {
    const auto found = libraries_.exports.find(library);
    const bool bound = found != libraries_.exports.end() && found->second.count(entry) != 0;
    if (std::string(library) == kSetupApi) lastError_ = bound ? 0 : os::kErrorProcNotFound;
    return bound;
}

// Returns false, so callers can write return Fail(e) or use it as the right side of ||.
bool DeviceTree::Fail(std::uint32_t error) {
    lastError_ = error;
    return false;
}

bool DeviceTree::Add(const DeviceNodeConfig& config) {
    std::lock_guard lock(mutex_);
    // Instance ids must be nonempty and unique, ignoring case. A parent named by id must already
    // be in nodes_, so parents are added before their children. An empty parentId attaches the
    // node to node 0.
    if (config.instanceId.empty() || Find(config.instanceId) >= 0) return false;
    const int parent = config.parentId.empty() ? 0 : Find(config.parentId);
    if (parent < 0) return false;
    // New nodes begin present and started.
    nodes_.push_back(Node{config, parent, true, true});
    return true;
}

int DeviceTree::Find(const std::string& instanceId) const {
    // Linear search; callers already hold the mutex. It returns -1 only when no id matches, and it
    // ignores presence.
    const std::string wanted = Upper(instanceId);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (Upper(nodes_[i].config.instanceId) == wanted) return static_cast<int>(i);
    }
    return -1;
}

// Device nodes are numbered from 1; 0 is never a node.
int DeviceTree::NodeOf(os::DeviceNode node) const {
    if (node == 0 || node > nodes_.size()) return -1;
    return static_cast<int>(node - 1);
}

bool DeviceTree::IsPresent(const std::string& instanceId) const {
    std::lock_guard lock(mutex_);
    const int index = Find(instanceId);
    return index >= 0 && nodes_[static_cast<std::size_t>(index)].present;
}

bool DeviceTree::IsStarted(const std::string& instanceId) const {
    std::lock_guard lock(mutex_);
    const int index = Find(instanceId);
    // A removed node reports not started, even though removal leaves its started flag alone.
    return index >= 0 && nodes_[static_cast<std::size_t>(index)].present && nodes_[static_cast<std::size_t>(index)].started;
}

std::vector<std::string> DeviceTree::Events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it after the lock is released.
    return events_;
}

int DeviceTree::OpenSets() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(sets_.size());
}

std::uint32_t DeviceTree::LastError() {
    std::lock_guard lock(mutex_);
    return lastError_;
}

DeviceTree::Set* DeviceTree::SetOf(os::DeviceSet set) {
    const auto found = sets_.find(set);
    // The pointer is valid only while the lock is held and the set has not been destroyed.
    return found == sets_.end() ? nullptr : &found->second;
}

os::DeviceSet DeviceTree::GetClassDevs(const std::string& classGuid, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    // The comma expression records the error and returns handle 0.
    if (!Bound(kSetupApi, "SetupDiGetClassDevsA")) return Fail(os::kErrorProcNotFound), 0;
    Set set;
    const bool presentOnly = (flags & os::kDigcfPresent) != 0;
    const std::string wanted = Upper(classGuid);
    // Index 0 is skipped, so node 0 is never listed. With the present flag, removed nodes are left
    // out.
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        if (presentOnly && !node.present) continue;
        // With the interface flag, a node joins only by its interface class and is added to both
        // lists at the same position. Otherwise the all-classes flag or a matching class GUID adds
        // it to devices only.
        if ((flags & os::kDigcfDeviceInterface) != 0) {
            if (!node.config.interfaceClass.empty() && Upper(node.config.interfaceClass) == wanted) {
                set.devices.push_back(static_cast<int>(i));
                set.interfaces.push_back(static_cast<int>(i));
            }
        } else if ((flags & os::kDigcfAllClasses) != 0 || Upper(node.config.classGuid) == wanted) {
            set.devices.push_back(static_cast<int>(i));
        }
    }
    // Stored in upper case so that EnumDeviceInterfaces can compare the caller's GUID while
    // ignoring case.
    set.interfaceClass = wanted;
    // Handles come from a counter, so a destroyed set's handle is not given out again.
    const os::DeviceSet handle = nextSet_++;
    sets_.emplace(handle, std::move(set));
    lastError_ = 0;
    return handle;
}

bool DeviceTree::DestroyDeviceInfoList(os::DeviceSet set) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiDestroyDeviceInfoList")) return Fail(os::kErrorProcNotFound);
    return sets_.erase(set) != 0 || Fail(kErrorInvalidHandle);
}

bool DeviceTree::EnumDeviceInfo(os::DeviceSet set, std::uint32_t index, os::DeviceInfoData& device) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiEnumDeviceInfo")) return Fail(os::kErrorProcNotFound);
    const Set* data = SetOf(set);
    if (data == nullptr) return Fail(kErrorInvalidHandle);
    if (index >= data->devices.size()) return Fail(os::kErrorNoMoreItems);
    const Node& node = nodes_[static_cast<std::size_t>(data->devices[index])];
    // The node handle returned is the tree index + 1, which is the form NodeOf decodes.
    device = {node.config.classGuid, static_cast<os::DeviceNode>(data->devices[index] + 1)};
    return true;
}

bool DeviceTree::EnumDeviceInterfaces(os::DeviceSet set, const std::string& classGuid, std::uint32_t index,
                                      os::DeviceInterfaceData& data) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiEnumDeviceInterfaces")) return Fail(os::kErrorProcNotFound);
    const Set* found = SetOf(set);
    if (found == nullptr) return Fail(kErrorInvalidHandle);
    // The index counts interfaces within the set, and the GUID must match the one the set was
    // built for; failing either check ends enumeration with no-more-items.
    if (index >= found->interfaces.size() || Upper(classGuid) != found->interfaceClass) {
        return Fail(os::kErrorNoMoreItems);
    }
    data = {classGuid, index};
    return true;
}

bool DeviceTree::GetDeviceInterfaceDetail(os::DeviceSet set, const os::DeviceInterfaceData& data,
                                          std::uint32_t bufferSize, std::string& path) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiGetDeviceInterfaceDetailA")) return Fail(os::kErrorProcNotFound);
    const Set* found = SetOf(set);
    if (found == nullptr || data.index >= found->interfaces.size()) return Fail(kErrorInvalidHandle);
    const std::string& text = nodes_[static_cast<std::size_t>(found->interfaces[data.index])].config.interfacePath;
    // The buffer needs room for the path, its NUL and 4 more bytes, so a 20-character path needs
    // 25.
    if (text.size() + 1 + 4 > bufferSize) return Fail(os::kErrorInsufficientBuffer);
    path = text;
    return true;
}

bool DeviceTree::PropertyBytes(const Node& node, os::DeviceProperty property, std::vector<std::uint8_t>& value) const {
    value.clear();
    const DeviceNodeConfig& c = node.config;
    // Each helper returns false when the value is empty or absent, and callers turn that into a
    // missing-value error. multi adds a second NUL, so a hardware id ABC yields the bytes A, B, C,
    // 0, 0.
    auto text = [&](const std::string& s) { return s.empty() ? false : (AppendText(value, s), true); };
    auto multi = [&](const std::string& s) { return s.empty() ? false : (AppendText(value, s), value.push_back(0), true); };
    auto dword = [&](const std::optional<std::uint32_t>& v) { return v ? (AppendDword(value, *v), true) : false; };
    switch (property) {
        case os::DeviceProperty::DeviceDescription: return text(c.description);
        case os::DeviceProperty::HardwareIds: return multi(c.hardwareId);
        case os::DeviceProperty::CompatibleIds: return multi(c.compatibleId);
        case os::DeviceProperty::Service: return text(c.service);
        case os::DeviceProperty::ClassGuid: return text(c.classGuid);
        case os::DeviceProperty::Driver: return text(c.driverKey);
        case os::DeviceProperty::FriendlyName: return text(c.friendlyName);
        case os::DeviceProperty::LocationInformation: return text(c.location);
        case os::DeviceProperty::PhysicalDeviceObjectName: return text(c.physicalObjectName);
        case os::DeviceProperty::UiNumber: return dword(c.uiNumber);
        case os::DeviceProperty::BusNumber: return dword(c.busNumber);
        case os::DeviceProperty::EnumeratorName: return text(c.enumerator);
        case os::DeviceProperty::Address: return dword(c.address);
    }
    // Reached only for a property value that no case names.
    return false;
}

bool DeviceTree::GetDeviceRegistryProperty(os::DeviceSet set, const os::DeviceInfoData& device,
                                           os::DeviceProperty property, std::uint32_t bufferSize,
                                           std::vector<std::uint8_t>& value, std::uint32_t& required) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiGetDeviceRegistryPropertyA")) return Fail(os::kErrorProcNotFound);
    const int index = NodeOf(device.node);
    // The set is only checked to exist; the node does not have to belong to it.
    if (SetOf(set) == nullptr || index < 0) return Fail(kErrorInvalidHandle);
    std::vector<std::uint8_t> bytes;
    if (!PropertyBytes(nodes_[static_cast<std::size_t>(index)], property, bytes)) return Fail(kErrorInvalidData);
    // required is set before the size check, so a call with a buffer that is too small, even 0,
    // still reports the size needed.
    required = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > bufferSize) return Fail(os::kErrorInsufficientBuffer);
    value = std::move(bytes);
    return true;
}

bool DeviceTree::GetDeviceInstanceId(os::DeviceSet set, const os::DeviceInfoData& device, std::uint32_t bufferSize,
                                     std::string& id) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiGetDeviceInstanceIdA")) return Fail(os::kErrorProcNotFound);
    const int index = NodeOf(device.node);
    if (SetOf(set) == nullptr || index < 0) return Fail(kErrorInvalidHandle);
    const std::string& text = nodes_[static_cast<std::size_t>(index)].config.instanceId;
    // The terminating NUL counts: an 8-character id needs bufferSize 9.
    if (text.size() + 1 > bufferSize) return Fail(os::kErrorInsufficientBuffer);
    id = text;
    return true;
}

bool DeviceTree::SetPropertyChangeParams(os::DeviceSet set, const os::DeviceInfoData& device,
                                         std::uint32_t stateChange, std::uint32_t, std::uint32_t) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiSetClassInstallParamsA")) return Fail(os::kErrorProcNotFound);
    Set* data = SetOf(set);
    const int index = NodeOf(device.node);
    if (data == nullptr || index < 0) return Fail(kErrorInvalidHandle);
    // Stores the requested state for this node within this set, replacing any earlier request;
    // CallClassInstaller applies it later. The last two arguments are ignored.
    data->params[index] = PropertyChange{stateChange};
    return true;
}

bool DeviceTree::CallClassInstaller(std::uint32_t function, os::DeviceSet set, const os::DeviceInfoData& device) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiCallClassInstaller")) return Fail(os::kErrorProcNotFound);
    Set* data = SetOf(set);
    const int index = NodeOf(device.node);
    if (data == nullptr || index < 0) return Fail(kErrorInvalidHandle);
    Node& node = nodes_[static_cast<std::size_t>(index)];
    if (function == os::kDifRemove) {
        // Nodes marked undeletable, and nodes already removed, are refused.
        if (node.config.cannotRemove || !node.present) return Fail(kErrorAccessDenied);
        // The node and everything below it leave the tree until a re-enumeration finds them.
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            // Walks from node i up through its ancestors. When the walk meets the removed node,
            // node i is marked not present; this includes the removed node itself. Started flags
            // are left as they were.
            for (int up = static_cast<int>(i); up >= 0; up = nodes_[static_cast<std::size_t>(up)].parent) {
                if (up == index) {
                    nodes_[i].present = false;
                    break;
                }
            }
        }
        events_.push_back("remove " + node.config.instanceId);
        return true;
    }
    if (function == os::kDifPropertyChange) {
        const auto params = data->params.find(index);
        // A property change needs parameters stored earlier for this node in this same set, and
        // the node must be present.
        if (params == data->params.end() || !node.present) return Fail(kErrorInvalidData);
        // Any state other than stop or start succeeds without a change or an event.
        if (params->second.state == os::kDicsStop) {
            node.started = false;
            events_.push_back("stop " + node.config.instanceId);
        } else if (params->second.state == os::kDicsStart) {
            node.started = true;
            events_.push_back("start " + node.config.instanceId);
        }
        return true;
    }
    return Fail(kErrorInvalidData);
}

bool DeviceTree::GetDeviceInstallParams(os::DeviceSet set, const os::DeviceInfoData& device) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "SetupDiGetDeviceInstallParamsA")) return Fail(os::kErrorProcNotFound);
    // Only the handles are validated; nothing else is read or returned.
    return (SetOf(set) != nullptr && NodeOf(device.node) >= 0) || Fail(kErrorInvalidHandle);
}

std::uint32_t DeviceTree::LocateDevNode(const std::string& instanceId, os::DeviceNode& node) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Locate_DevNodeA")) return os::kCrFailure;
    // An empty id locates node 0. Any other id is matched ignoring case, and the node must be
    // present.
    const int index = instanceId.empty() ? 0 : Find(instanceId);
    if (index < 0 || !nodes_[static_cast<std::size_t>(index)].present) return os::kCrNoSuchDevnode;
    node = static_cast<os::DeviceNode>(index + 1);
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::LocateDevNodeEx(const std::string& instanceId, os::MachineHandle machine,
                                          os::DeviceNode& node) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Locate_DevNode_ExA")) return os::kCrFailure;
    if (machine != kMachineHandle) return kCrInvalidMachine;
    const int index = instanceId.empty() ? 0 : Find(instanceId);
    if (index < 0 || !nodes_[static_cast<std::size_t>(index)].present) return os::kCrNoSuchDevnode;
    node = static_cast<os::DeviceNode>(index + 1);
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::GetParent(os::DeviceNode node, os::DeviceNode& parent) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Get_Parent")) return os::kCrFailure;
    const int index = NodeOf(node);
    // Node 0 has no parent to report. Other nodes return parent index + 1 whether or not they are
    // present.
    if (index <= 0) return os::kCrNoSuchDevnode;
    parent = static_cast<os::DeviceNode>(nodes_[static_cast<std::size_t>(index)].parent + 1);
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::GetDeviceId(os::DeviceNode node, std::uint32_t bufferSize, std::string& id) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Get_Device_IDA")) return os::kCrFailure;
    const int index = NodeOf(node);
    if (index < 0) return os::kCrNoSuchDevnode;
    const std::string& text = nodes_[static_cast<std::size_t>(index)].config.instanceId;
    // The id plus its NUL must fit, as in GetDeviceInstanceId.
    if (text.size() + 1 > bufferSize) return kCrBufferSmall;
    id = text;
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::GetDevNodeRegistryProperty(os::DeviceNode node, std::uint32_t cmProperty,
                                                     std::uint32_t bufferSize, std::vector<std::uint8_t>& value) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Get_DevNode_Registry_PropertyA")) return os::kCrFailure;
    const int index = NodeOf(node);
    // cmProperty is one more than the DeviceProperty value, so 0 is refused and 1 selects value 0.
    // An absent or empty property gives kCrNoSuchValue.
    if (index < 0 || cmProperty == 0) return os::kCrNoSuchDevnode;
    std::vector<std::uint8_t> bytes;
    if (!PropertyBytes(nodes_[static_cast<std::size_t>(index)], static_cast<os::DeviceProperty>(cmProperty - 1), bytes)) {
        return kCrNoSuchValue;
    }
    if (bytes.size() > bufferSize) return kCrBufferSmall;
    value = std::move(bytes);
    return os::kCrSuccess;
}

void DeviceTree::Reenumerate(int index) {
    // Every node below the re-enumerated one is found again.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // The walk starts at the parent, so only descendants change: each node below index becomes
        // present and started again. The re-enumerated node itself is not touched.
        for (int up = nodes_[i].parent; up >= 0; up = nodes_[static_cast<std::size_t>(up)].parent) {
            if (up == index) {
                nodes_[i].present = true;
                nodes_[i].started = true;
                break;
            }
        }
    }
    events_.push_back("reenumerate " + nodes_[static_cast<std::size_t>(index)].config.instanceId);
}

std::uint32_t DeviceTree::ReenumerateDevNode(os::DeviceNode node, std::uint32_t) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Reenumerate_DevNode")) return os::kCrFailure;
    const int index = NodeOf(node);
    // Re-enumeration must start from a present node, so a removed subtree comes back only by
    // re-enumerating an ancestor above it.
    if (index < 0 || !nodes_[static_cast<std::size_t>(index)].present) return os::kCrNoSuchDevnode;
    Reenumerate(index);
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::ReenumerateDevNodeEx(os::DeviceNode node, std::uint32_t, os::MachineHandle machine) {
    std::lock_guard lock(mutex_);
    if (!Bound(kConfigManager, "CM_Reenumerate_DevNode_Ex")) return os::kCrFailure;
    // Same as ReenumerateDevNode, except that the machine handle is checked first; the flags are
    // ignored.
    if (machine != kMachineHandle) return kCrInvalidMachine;
    const int index = NodeOf(node);
    if (index < 0 || !nodes_[static_cast<std::size_t>(index)].present) return os::kCrNoSuchDevnode;
    Reenumerate(index);
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::ConnectMachine(const std::string& name, os::MachineHandle& machine) {
    std::lock_guard lock(mutex_);
    if (!Bound(kSetupApi, "CM_Connect_MachineA")) return os::kCrFailure;
    // When nameSource_ is set, the name it points to replaces the stored computer name.
    const std::string& computer = nameSource_ != nullptr ? *nameSource_ : computerName_;
    // The name must be two backslashes followed by the computer name, ignoring case: for computer
    // lab1, \\LAB1 connects. connectFails_ forces this failure.
    if (connectFails_ || Upper(name) != "\\\\" + Upper(computer)) return kCrInvalidMachine;
    machine = kMachineHandle;
    return os::kCrSuccess;
}

std::uint32_t DeviceTree::AllocatedResources(os::DeviceNode node, std::vector<os::ResourceDescriptorData>& descriptors) {
    std::lock_guard lock(mutex_);
    // All three resource entry points must be declared.
    if (!Bound(kConfigManager, "CM_Get_First_Log_Conf") || !Bound(kConfigManager, "CM_Get_Next_Res_Des") ||
        !Bound(kConfigManager, "CM_Get_Res_Des_Data")) {
        return os::kCrFailure;
    }
    const int index = NodeOf(node);
    if (index < 0) return os::kCrNoSuchDevnode;
    const std::vector<ResourceRange>& ranges = nodes_[static_cast<std::size_t>(index)].config.resources;
    descriptors.clear();
    // A node with no ranges gets kCrNoMoreResDes and an empty list.
    if (ranges.empty()) return os::kCrNoMoreResDes;
    for (const ResourceRange& range : ranges) {
        os::ResourceDescriptorData data{};
        data[0] = 1;  // count
        // The base goes at bytes 8 to 15 and the end at 16 to 23, both little-endian; byte 24
        // holds 0x2 for memory ranges and 0 for others.
        Put64(data, 8, range.base);
        Put64(data, 16, range.end);
        data[24] = range.memory ? 0x2 : 0x0;
        descriptors.push_back(data);
    }
    return os::kCrSuccess;
}

}  // namespace sim
