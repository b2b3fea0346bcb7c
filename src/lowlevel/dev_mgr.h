#pragma once
// The device manager: what the system's device-installation interfaces know about the CD-ROM
// drives and the controllers they hang on, and the operations that take devices out of the
// tree and bring them back.
//
// Callers:
// - the main window creates one at start-up; Initialize builds `mRegData`, one record per
//   CD-ROM device interface ordered by SCSI address (registry and storage properties, the chain
//   of parent device nodes, the I/O ranges of the controller channel, its transfer-timing
//   settings). After an update that asks for it, the completion removes a drive's parent node
//   (RemoveDevice) and, after a pause, re-enumerates the whole tree (RescanPC).
// - the port-level back-end creates its own: RemoveCdRomDevices before it reaches the ports
//   itself, GetGuidRegistryInfoByDriver and GetDeviceResources to find the controllers' ports,
//   ReenumerateControllers at its end.
//
// Every operation reports by its result only and leaves its trace lines in two text files:
// "C:\DEBUG.TXT" and "DEBUG.TXT" in the temporary directory. None shows a message. All
// operations run on the user-interface thread. A trace file whose name is a link (or a file of
// several names) is neither truncated nor written; the run log says so once per file.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/channel_device_manager.h"
#include "os/device_installer.h"
#include "os/dynamic_library.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/scsi_transport.h"
#include "os/system_info.h"

namespace lowlevel {

inline constexpr const char* kCdRomInterfaceGuid = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";
inline constexpr const char* kHardDiskControllerGuid = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kScsiAdapterGuid = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
inline constexpr int kMaxRegDataRecords = 16;

// One device node of a parent chain.
struct DevNodeInfo {
    std::string classGuid;
    std::string driverKey;
    std::string description;
    std::string instanceId;
    std::string friendlyName;
    std::string location;
    std::string service;
    std::uint8_t busNumber = 0;
    bool busNumberValid = false;
    std::uint8_t deviceNumber = 0;
    bool deviceNumberValid = false;
    std::uint8_t functionNumber = 0;
    bool functionNumberValid = false;
    std::uint8_t uiNumber = 0;
    bool uiNumberValid = false;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::unique_ptr<DevNodeInfo> next;  // this node's parent; null at the top
};

// One record of `mRegData` (and of the class lists).
struct RegDataRecord {
    bool ide = false;  // the enumerator is exactly "IDE"
    std::unique_ptr<DevNodeInfo> parentChain;
    std::string interfacePath;
    std::string instanceId;
    std::string description;
    std::string enumerator;
    std::string physicalObjectName;
    std::string driverKey;
    std::string location;
    std::string hardwareId;
    std::string compatibleId;
    std::string friendlyName;
    std::string service;
    std::string classGuid;
    std::uint32_t UIAddress = 0;
    bool scsiAddressValid = false;
    os::ScsiAddress scsiAddress{};
    std::uint8_t deviceNumber = 0;
    std::uint8_t busType = 0;
    std::uint8_t channelNumber = 0;
    bool channelNumberKnown = false;
    bool placed = false;
    std::int32_t currentMode = 0;
    std::int32_t allowedModes = 0;
    std::int32_t userAllowedModes = 0;
    bool ioFound = false;
    std::uint32_t rangeCount = 0;
    std::uint32_t commandBase = 0;
    std::uint32_t commandLength = 0;
    std::uint32_t controlBase = 0;
    std::uint32_t controlLength = 0;
    bool memoryFound = false;
    std::uint32_t memoryRangeCount = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 6> memoryRanges{};
    std::uint32_t maximumTransferLength = 0;
};

// The ranges of one device node's allocated configuration.
struct tMyIOResource {
    std::uint8_t ioCount = 0;
    std::array<os::IoRange, 6> IO_Addr{};
    std::array<os::IoRange, 6> controlAddr{};  // the k-th belongs to the k-th command range
    std::uint8_t memCount = 0;
    std::array<os::IoRange, 6> Mem_Addr{};
};

struct DevMgrEnvironment {
    os::Files& files;
    os::SystemInfo& system;
    os::LibraryLoader& libraries;
    os::DeviceInstaller& installer;
    os::StorageSystem& storage;
    os::Registry& registry;
    // Runs the user-interface thread's pending window messages once; unset: nothing to pump.
    std::function<void()> pumpMessages;
    // A line for the run log (a trace file refused because a link sits at its name); unset: none.
    std::function<void(const std::string&)> log;
};

class TDevMgr {
public:
    explicit TDevMgr(DevMgrEnvironment environment);
    ~TDevMgr();
    TDevMgr(const TDevMgr&) = delete;
    TDevMgr& operator=(const TDevMgr&) = delete;

    // Builds mRegData; false when the system lacks an entry point or the drive letters cannot
    // be listed.
    bool Initialize();
    int RecordCount() const { return recordCount_; }
    const std::vector<RegDataRecord>& Records() const { return mRegData; }

    // Removes the present device with this instance ID (empty: every present device) through the
    // class installer. With an ID: true when that device was removed.
    bool RemoveDevice(const std::string& instanceId);
    // Removes every CD-ROM device interface's device, present or not.
    bool RemoveCdRomDevices();
    // Re-enumerates the whole device tree from its root; the removed devices come back.
    bool RescanPC();
    bool ReenumerateDevice(const std::string& instanceId);
    // Re-enumerates every hard-disk controller, then (only when all succeeded) every SCSI adapter.
    bool ReenumerateControllers();

    // The present devices whose driver key names the class; at most 16. 0 on failure.
    int GetGuidRegistryInfoByDriver(const std::string& classGuid, std::vector<RegDataRecord>& list);
    // The ranges of the node's allocated configuration; false when the node is not found or has none.
    bool GetDeviceResources(const std::string& instanceId, tMyIOResource& resources);

    bool CheckSystemSupport();

private:
    // Traces.
    void Trace(const std::string& line);      // "C:\DEBUG.TXT"
    void TempTrace(const std::string& line);  // the temporary directory's "DEBUG.TXT"
    void AppendTrace(const std::string& path, const std::string& line, bool& refusalLogged);
    void LogRefusal(const std::string& path, os::WriteRefusal why, bool& refusalLogged);

    int CountCdRomDrives();
    int GetCdRomRegistryInfo();
    int GetGuidRegistryInfo(const std::string& classGuid, std::vector<RegDataRecord>& records, int capacity);
    void ReadStorageFacts(RegDataRecord& record);
    void OrderByScsiAddress(int count);
    void ReadRecordNodes(int j);
    std::unique_ptr<DevNodeInfo> GetParentNodeInfo(const std::string& instanceId, int depth = 0);
    bool GetDevInstConfig(os::DeviceNode node, tMyIOResource& resources);
    bool ChooseRanges(RegDataRecord& record, const tMyIOResource& resources);
    void TraceRanges(const tMyIOResource& resources, int j, bool port);
    bool LoadTxModeSetting();
    bool RemoveWalk(os::DeviceSet set, const std::string& instanceId);

    std::string Text(os::DeviceSet set, const os::DeviceInfoData& device, os::DeviceProperty property,
                     bool traceFailures = false);

    DevMgrEnvironment env_;
    std::unique_ptr<os::DynamicLibrary> setupApi_;
    std::unique_ptr<os::DynamicLibrary> configManager_;
    std::vector<RegDataRecord> mRegData;
    int recordCount_ = 0;
    std::int16_t capacity_ = 0;
    bool nt_ = false;
    std::uint32_t major_ = 0;
    std::uint32_t minor_ = 0;
    std::uint32_t platformId_ = 0;
    std::uint16_t productType_ = 0;
    std::string tempTracePath_;
    bool rootTraceRefused_ = false;
    bool tempTraceRefused_ = false;
};

}  // namespace lowlevel
