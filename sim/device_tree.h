#pragma once
// The simulated machine's device tree as the device-installation interfaces show it: device
// nodes with their parents, setup classes, registry properties, device interfaces (the CD-ROM
// interface with its path), allocated I/O and memory ranges; device-information sets over it;
// the class installer's property changes and removal; re-enumeration, which brings removed
// nodes under the re-enumerated one back. Every operation fails at once, as the Win32 binding
// does, when the simulated "Setupapi.dll" or "cfgmgr32.dll" lacks its entry point.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/device_installer.h"
#include "sim/system/system_state.h"

namespace sim {

struct ResourceRange {
    std::uint64_t base = 0;
    std::uint64_t end = 0;
    bool memory = false;
};

struct DeviceNodeConfig {
    std::string instanceId;
    std::string parentId;        // empty: a child of the root
    std::string classGuid;       // setup class, upper case in braces
    std::string description;
    std::string enumerator;
    std::string physicalObjectName;
    std::string driverKey;       // "{class guid}\0001"
    std::string service;
    std::string location;
    std::string hardwareId;
    std::string compatibleId;
    std::string friendlyName;
    std::optional<std::uint32_t> address;
    std::optional<std::uint32_t> uiNumber;
    std::optional<std::uint32_t> busNumber;
    std::vector<ResourceRange> resources;  // the allocated configuration; empty: none
    std::string interfaceClass;  // a device interface of this class, when set
    std::string interfacePath;
    bool cannotRemove = false;   // the class installer refuses to remove it
};

inline constexpr const char* kRootInstanceId = "HTREE\\ROOT\\0";

// Declares the device-installation entry points of an NT-family system in "setupapi.dll" and
// "cfgmgr32.dll"; scenarios and tests take single ones away again.
void DeclareDeviceInstallLibraries(LibraryState& libraries);

class DeviceTree final : public os::DeviceInstaller {
public:
    explicit DeviceTree(const LibraryState& libraries) : libraries_(libraries) {}

    // Adds a node (present and started); its parent must exist already. False otherwise.
    bool Add(const DeviceNodeConfig& config);
    bool IsPresent(const std::string& instanceId) const;
    bool IsStarted(const std::string& instanceId) const;
    // What the class installer and the configuration manager did, in order: "stop ID",
    // "start ID", "remove ID", "reenumerate ID".
    std::vector<std::string> Events() const;
    int OpenSets() const;
    void SetComputerName(const std::string& name) { computerName_ = name; }
    // The machine's name as the system state holds it, read at each connection.
    void FollowComputerName(const std::string* name) { nameSource_ = name; }
    void SetConnectFails(bool fails) { connectFails_ = fails; }

    // os::DeviceInstaller
    std::uint32_t LastError() override;
    os::DeviceSet GetClassDevs(const std::string& classGuid, std::uint32_t flags) override;
    bool DestroyDeviceInfoList(os::DeviceSet set) override;
    bool EnumDeviceInfo(os::DeviceSet set, std::uint32_t index, os::DeviceInfoData& device) override;
    bool EnumDeviceInterfaces(os::DeviceSet set, const std::string& classGuid, std::uint32_t index,
                              os::DeviceInterfaceData& data) override;
    bool GetDeviceInterfaceDetail(os::DeviceSet set, const os::DeviceInterfaceData& data, std::uint32_t bufferSize,
                                  std::string& path) override;
    bool GetDeviceRegistryProperty(os::DeviceSet set, const os::DeviceInfoData& device, os::DeviceProperty property,
                                   std::uint32_t bufferSize, std::vector<std::uint8_t>& value,
                                   std::uint32_t& required) override;
    bool GetDeviceInstanceId(os::DeviceSet set, const os::DeviceInfoData& device, std::uint32_t bufferSize,
                             std::string& id) override;
    bool SetPropertyChangeParams(os::DeviceSet set, const os::DeviceInfoData& device, std::uint32_t stateChange,
                                 std::uint32_t scope, std::uint32_t hardwareProfile) override;
    bool CallClassInstaller(std::uint32_t function, os::DeviceSet set, const os::DeviceInfoData& device) override;
    bool GetDeviceInstallParams(os::DeviceSet set, const os::DeviceInfoData& device) override;
    std::uint32_t LocateDevNode(const std::string& instanceId, os::DeviceNode& node) override;
    std::uint32_t LocateDevNodeEx(const std::string& instanceId, os::MachineHandle machine,
                                  os::DeviceNode& node) override;
    std::uint32_t GetParent(os::DeviceNode node, os::DeviceNode& parent) override;
    std::uint32_t GetDeviceId(os::DeviceNode node, std::uint32_t bufferSize, std::string& id) override;
    std::uint32_t GetDevNodeRegistryProperty(os::DeviceNode node, std::uint32_t cmProperty, std::uint32_t bufferSize,
                                             std::vector<std::uint8_t>& value) override;
    std::uint32_t ReenumerateDevNode(os::DeviceNode node, std::uint32_t flags) override;
    std::uint32_t ReenumerateDevNodeEx(os::DeviceNode node, std::uint32_t flags, os::MachineHandle machine) override;
    std::uint32_t ConnectMachine(const std::string& name, os::MachineHandle& machine) override;
    std::uint32_t AllocatedResources(os::DeviceNode node, std::vector<os::ResourceDescriptorData>& descriptors) override;

private:
    struct Node {
        DeviceNodeConfig config;
        int parent = -1;
        bool present = true;
        bool started = true;
    };
    struct PropertyChange {
        std::uint32_t state = 0;
    };
    struct Set {
        std::vector<int> devices;
        std::vector<int> interfaces;
        std::string interfaceClass;
        std::map<int, PropertyChange> params;
    };

    bool Bound(const char* library, const char* entry);
    bool Fail(std::uint32_t error);
    int Find(const std::string& instanceId) const;
    int NodeOf(os::DeviceNode node) const;
    bool PropertyBytes(const Node& node, os::DeviceProperty property, std::vector<std::uint8_t>& value) const;
    void Reenumerate(int index);
    Set* SetOf(os::DeviceSet set);

    const LibraryState& libraries_;
    mutable std::recursive_mutex mutex_;
    std::vector<Node> nodes_{Node{DeviceNodeConfig{.instanceId = kRootInstanceId}, -1, true, true}};
    std::map<os::DeviceSet, Set> sets_;
    os::DeviceSet nextSet_ = 0x1000;
    std::uint32_t lastError_ = 0;
    std::vector<std::string> events_;
    std::string computerName_ = "SIMPC";
    const std::string* nameSource_ = nullptr;
    bool connectFails_ = false;
};

}  // namespace sim
