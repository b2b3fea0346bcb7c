#pragma once
// The device-installation interfaces of the system: device-information sets and the class
// installer (SetupAPI), device nodes, their properties, resources and re-enumeration (the
// configuration manager). The Win32 implementation binds every entry point by name from
// "Setupapi.dll" and "cfgmgr32.dll" when first needed: a missing entry point fails that operation
// at once (SetupAPI calls with false and error 127, configuration-manager calls with
// kCrFailure). The simulated machine keeps a device tree in memory.
//
// Values are plain: class GUIDs are texts in braces, upper case
// ("{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}"); device nodes and sets are opaque numbers, 0 never
// being a valid one. The records Windows wants (SP_DEVINFO_DATA, SP_DEVICE_INTERFACE_DATA, the
// interface detail, the class-install header) are built inside the Win32 implementation.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

using DeviceSet = std::uintptr_t;   // a device-information set; 0 is invalid
using DeviceNode = std::uint32_t;   // a configuration-manager device instance (DEVINST)
using MachineHandle = std::uintptr_t;

// SetupDiGetClassDevs flags.
inline constexpr std::uint32_t kDigcfPresent = 0x02;
inline constexpr std::uint32_t kDigcfAllClasses = 0x04;
inline constexpr std::uint32_t kDigcfProfile = 0x08;
inline constexpr std::uint32_t kDigcfDeviceInterface = 0x10;

// Class-installer functions and property-change states.
inline constexpr std::uint32_t kDifRemove = 0x05;
inline constexpr std::uint32_t kDifPropertyChange = 0x12;
inline constexpr std::uint32_t kDicsStart = 4;
inline constexpr std::uint32_t kDicsStop = 5;
inline constexpr std::uint32_t kDicsFlagConfigSpecific = 2;

// Device registry properties (SPDRP_*); the configuration manager's numbers are these plus one.
enum class DeviceProperty : std::uint32_t {
    DeviceDescription = 0x00,
    HardwareIds = 0x01,
    CompatibleIds = 0x02,
    Service = 0x04,
    ClassGuid = 0x08,
    Driver = 0x09,
    FriendlyName = 0x0C,
    LocationInformation = 0x0D,
    PhysicalDeviceObjectName = 0x0E,
    UiNumber = 0x10,
    BusNumber = 0x15,
    EnumeratorName = 0x16,
    Address = 0x1C,
};
inline constexpr std::uint32_t CmPropertyOf(DeviceProperty property) {
    return static_cast<std::uint32_t>(property) + 1;
}

// System error codes of the SetupAPI side.
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
// Configuration-manager result codes.
inline constexpr std::uint32_t kCrSuccess = 0;
inline constexpr std::uint32_t kCrFailure = 0x13;
inline constexpr std::uint32_t kCrNoSuchDevnode = 0x0D;
inline constexpr std::uint32_t kCrNoMoreResDes = 0x1B;

// One device of a set (SP_DEVINFO_DATA without its size field).
struct DeviceInfoData {
    std::string classGuid;
    DeviceNode node = 0;
    std::uintptr_t reserved = 0;  // the platform's own reference to the set's element; kept as given
};

// One interface of a set (SP_DEVICE_INTERFACE_DATA).
struct DeviceInterfaceData {
    std::string classGuid;
    std::uint32_t index = 0;
};

// The first 68 bytes of one resource descriptor of a logical configuration, as the
// configuration manager hands them out (I/O and memory ranges: base at 8, end at 16, flags at 24).
using ResourceDescriptorData = std::array<std::uint8_t, 68>;

class DeviceInstaller {
public:
    virtual ~DeviceInstaller() = default;

    // The last system error of this thread's SetupAPI calls.
    virtual std::uint32_t LastError() = 0;

    // --- SetupAPI ---
    // Opens a set of devices (or device interfaces) of a class, or of every class with
    // kDigcfAllClasses (the GUID is then ignored). 0 on failure.
    virtual DeviceSet GetClassDevs(const std::string& classGuid, std::uint32_t flags) = 0;
    virtual bool DestroyDeviceInfoList(DeviceSet set) = 0;
    // The device at `index`; false (error 259) past the last one.
    virtual bool EnumDeviceInfo(DeviceSet set, std::uint32_t index, DeviceInfoData& device) = 0;
    // The interface of `classGuid` at `index`; false (error 259) past the last one.
    virtual bool EnumDeviceInterfaces(DeviceSet set, const std::string& classGuid, std::uint32_t index,
                                      DeviceInterfaceData& data) = 0;
    // The device path of an interface; `bufferSize` is the caller's detail buffer (the path must
    // fit it, else false with error 122).
    virtual bool GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterfaceData& data, std::uint32_t bufferSize,
                                          std::string& path) = 0;
    // A registry property into a buffer of `bufferSize` bytes. False with error 122 and `required`
    // set when the buffer is too small; false with error 13 (ERROR_INVALID_DATA) when the device
    // has no such property.
    virtual bool GetDeviceRegistryProperty(DeviceSet set, const DeviceInfoData& device, DeviceProperty property,
                                           std::uint32_t bufferSize, std::vector<std::uint8_t>& value,
                                           std::uint32_t& required) = 0;
    virtual bool GetDeviceInstanceId(DeviceSet set, const DeviceInfoData& device, std::uint32_t bufferSize,
                                     std::string& id) = 0;
    // Sets the class-install parameters to a property change (DIF_PROPERTYCHANGE header, state
    // change, scope, hardware profile).
    virtual bool SetPropertyChangeParams(DeviceSet set, const DeviceInfoData& device, std::uint32_t stateChange,
                                         std::uint32_t scope, std::uint32_t hardwareProfile) = 0;
    virtual bool CallClassInstaller(std::uint32_t function, DeviceSet set, const DeviceInfoData& device) = 0;
    virtual bool GetDeviceInstallParams(DeviceSet set, const DeviceInfoData& device) = 0;

    // --- configuration manager (results are CR_* codes) ---
    // The node of an instance ID (empty: the root), on this machine or on a connected one.
    virtual std::uint32_t LocateDevNode(const std::string& instanceId, DeviceNode& node) = 0;
    virtual std::uint32_t LocateDevNodeEx(const std::string& instanceId, MachineHandle machine, DeviceNode& node) = 0;
    virtual std::uint32_t GetParent(DeviceNode node, DeviceNode& parent) = 0;
    virtual std::uint32_t GetDeviceId(DeviceNode node, std::uint32_t bufferSize, std::string& id) = 0;
    virtual std::uint32_t GetDevNodeRegistryProperty(DeviceNode node, std::uint32_t cmProperty,
                                                     std::uint32_t bufferSize, std::vector<std::uint8_t>& value) = 0;
    virtual std::uint32_t ReenumerateDevNode(DeviceNode node, std::uint32_t flags) = 0;
    virtual std::uint32_t ReenumerateDevNodeEx(DeviceNode node, std::uint32_t flags, MachineHandle machine) = 0;
    // Connects to a machine ("\\NAME"); CM_Connect_MachineA.
    virtual std::uint32_t ConnectMachine(const std::string& name, MachineHandle& machine) = 0;
    // The descriptors of every type of the node's allocated logical configuration, each read as
    // its first 68 bytes. kCrNoMoreResDes when the node has no allocated configuration; a walk
    // that fails part-way returns the descriptors read before the failure with its code.
    virtual std::uint32_t AllocatedResources(DeviceNode node, std::vector<ResourceDescriptorData>& descriptors) = 0;
};

// The running Windows' SetupAPI and configuration manager, bound by name on first use. Windows
// builds only.
DeviceInstaller& SystemDeviceInstaller();

}  // namespace os
