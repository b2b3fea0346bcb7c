// The device manager's records: the CD-ROM device interfaces with their registry and storage
// properties, their order by SCSI address, the chains of parent nodes, and the class lists
// found by driver key.

#include <algorithm>
#include <cctype>

#include "lowlevel/dev_mgr.h"
#include "lowlevel/trace_format.h"

namespace lowlevel {

namespace {

constexpr std::uint32_t kDetailBufferSize = 512;
constexpr std::uint32_t kTextBufferSize = 260;

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F valid input for
// std::toupper. GUIDs and instance IDs pass through it before each comparison, so matching ignores
// case.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first string of a (multi-)string property value.
std::string FirstString(const std::vector<std::uint8_t>& value) {
    // Copies bytes up to the first zero, so a multi-string yields only its first entry and a value
    // with no terminator is taken whole.
    std::string text;
    for (std::uint8_t byte : value) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

std::uint32_t Dword(const std::vector<std::uint8_t>& value) {
    // Little-endian: bytes 01 00 07 00 give 0x00070001. Fewer than four bytes give 0, the same as
    // a stored zero.
    if (value.size() < 4) return 0;
    return static_cast<std::uint32_t>(value[0]) | static_cast<std::uint32_t>(value[1]) << 8 |
           static_cast<std::uint32_t>(value[2]) << 16 | static_cast<std::uint32_t>(value[3]) << 24;
}

// Four hexadecimal digits after `marker`, or 0 when they are not all hexadecimal.
std::uint16_t HexAfter(const std::string& text, const std::string& marker) {
    // All four digit positions must lie inside the text; only the first occurrence of the marker
    // is read. Example: in "PCI\VEN_1A2B&DEV_0C3D" the marker VEN_ yields 1, A, 2, B, that is
    // 0x1A2B; OR-ing 0x20 folds an upper-case letter to lower case before 'a' is subtracted.
    const auto at = text.find(marker);
    if (at == std::string::npos || at + marker.size() + 4 > text.size()) return 0;
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = text[at + marker.size() + i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
        value = static_cast<std::uint16_t>(value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10));
    }
    return value;
}

// The text properties of a record, in the order they are read. The class lists found by driver
// key read all but the driver key (read first, to choose the device) and the service.
struct TextProperty {
    const char* trace;
    os::DeviceProperty property;
    std::string RegDataRecord::*field;
    bool inDriverList;
};
// Each entry holds a pointer to member, so one loop fills whichever string field the entry names;
// the table's order is the order of the reads and of their trace lines.
constexpr TextProperty kTextProperties[] = {
    {"SPDRP_DEVICEDESC", os::DeviceProperty::DeviceDescription, &RegDataRecord::description, true},
    {"SPDRP_ENUMERATOR_NAME", os::DeviceProperty::EnumeratorName, &RegDataRecord::enumerator, true},
    {"SPDRP_PHYSICAL_DEVICE_OBJECT_NAME", os::DeviceProperty::PhysicalDeviceObjectName,
     &RegDataRecord::physicalObjectName, true},
    {"SPDRP_DRIVER", os::DeviceProperty::Driver, &RegDataRecord::driverKey, false},
    {"SPDRP_SERVICE", os::DeviceProperty::Service, &RegDataRecord::service, false},
    {"SPDRP_LOCATION_INFORMATION", os::DeviceProperty::LocationInformation, &RegDataRecord::location, true},
    {"SPDRP_HARDWAREID", os::DeviceProperty::HardwareIds, &RegDataRecord::hardwareId, true},
    {"SPDRP_COMPATIBLEIDS", os::DeviceProperty::CompatibleIds, &RegDataRecord::compatibleId, true},
    {"SPDRP_FRIENDLYNAME", os::DeviceProperty::FriendlyName, &RegDataRecord::friendlyName, true},
};

}  // namespace

// Asks first with a 260-byte buffer; when the installer answers that it is too small, it asks once
// more with the size it reported. Any other failure, or a failed second request, gives an empty
// string, so a missing property looks like an empty one. Only with traceFailures do the error and
// needed size reach the temporary trace.
std::string TDevMgr::Text(os::DeviceSet set, const os::DeviceInfoData& device, os::DeviceProperty property,
                          bool traceFailures) {
    std::vector<std::uint8_t> value;
    std::uint32_t required = 0;
    std::uint32_t size = kTextBufferSize;
    if (env_.installer.GetDeviceRegistryProperty(set, device, property, size, value, required)) return FirstString(value);
    const std::uint32_t error = env_.installer.LastError();
    if (traceFailures) TempTrace(Format("Last Error = %ld\n", static_cast<long>(error)));
    if (error != os::kErrorInsufficientBuffer) return {};
    if (traceFailures) {
        TempTrace("ERROR_INSUFFICIENT_BUFFER found\n");
        TempTrace(Format("Buffer needed = %ld\n", static_cast<long>(required)));
    }
    if (!env_.installer.GetDeviceRegistryProperty(set, device, property, required, value, required)) return {};
    return FirstString(value);
}

// records must already hold at least capacity entries, since they are indexed without growing. Two
// separate passes run over the same set: the first stores the i-th interface's path into record i
// and stops at its first failure; the second stores the i-th device's ID and properties into the
// same record i. The device count is the result.
int TDevMgr::GetGuidRegistryInfo(const std::string& classGuid, std::vector<RegDataRecord>& records, int capacity) {
    TempTrace("call fpSetupDiGetClassDevs\n");
    const os::DeviceSet set = env_.installer.GetClassDevs(classGuid, os::kDigcfPresent | os::kDigcfDeviceInterface);
    if (set == 0) return 0;
    TempTrace("Enter while loop\n");
    for (int i = 0; i < capacity; ++i) {
        TempTrace("call fpSetupDiEnumDeviceInterfaces\n");
        os::DeviceInterfaceData data;
        if (!env_.installer.EnumDeviceInterfaces(set, classGuid, static_cast<std::uint32_t>(i), data)) break;
        TempTrace("call fpSetupDiGetDeviceInterfaceDetail\n");
        std::string path;
        if (!env_.installer.GetDeviceInterfaceDetail(set, data, kDetailBufferSize, path)) break;
        records[static_cast<std::size_t>(i)].interfacePath = path;
    }
    int count = 0;
    os::DeviceInfoData device;
    for (; count < capacity && env_.installer.EnumDeviceInfo(set, static_cast<std::uint32_t>(count), device); ++count) {
        RegDataRecord& record = records[static_cast<std::size_t>(count)];
        TempTrace(Format("nCount = %d\n", count));
        env_.installer.GetDeviceId(device.node, kTextBufferSize, record.instanceId);
        for (const TextProperty& field : kTextProperties) {
            TempTrace(Format("call fpSetupDiGetDeviceRegistryProperty %s\n", field.trace));
            record.*field.field = Text(set, device, field.property, field.property == os::DeviceProperty::DeviceDescription);
        }
        // Keeps the 38-character braced GUID text, upper-cased to compare with the upper-case
        // constants.
        record.classGuid = Upper(Text(set, device, os::DeviceProperty::ClassGuid).substr(0, 38));
    }
    // The error the last installer call left decides: none or no-more-items keeps the count,
    // anything else yields 0.
    const std::uint32_t error = env_.installer.LastError();
    if (error != 0 && error != os::kErrorNoMoreItems) return 0;
    TempTrace("call fpSetupDiDestroyDeviceInfoList\n");
    env_.installer.DestroyDeviceInfoList(set);
    return count;
}

// The address flag is cleared first, so a drive that cannot be opened stays without an address and
// sorts last in OrderByScsiAddress. busType is written only when the property query succeeds.
void TDevMgr::ReadStorageFacts(RegDataRecord& record) {
    std::uint32_t error = 0;
    auto device = env_.storage.OpenShared(record.interfacePath, os::ShareMode::ReadWrite, error);
    record.scsiAddressValid = false;
    if (device == nullptr) return;
    std::uint32_t length = 0;
    os::ScsiAddress address;
    // The address counts only when the query returns its whole 8-byte record.
    record.scsiAddressValid = device->GetAddress(address, length) && length == 8;
    if (record.scsiAddressValid) record.scsiAddress = address;
    std::array<std::uint8_t, 40> descriptor{};
    if (device->QueryProperty(descriptor)) record.busType = descriptor[28];
}

// Selection sort of the first count records: each pass takes the unplaced record with the smallest
// key, and records without a valid address follow in their existing order. Example: port 1, path
// 0, target 1, LUN 0 gives 4096 + 16 = 4112, which sorts after port 0, path 1, target 0 at 256.
void TDevMgr::OrderByScsiAddress(int count) {
    Trace("Rearrange Array\n");
    std::vector<RegDataRecord> ordered;
    for (int i = 0; i < count; ++i) mRegData[static_cast<std::size_t>(i)].placed = false;
    for (;;) {
        int best = -1;
        std::uint32_t bestKey = 0;
        for (int i = 0; i < count; ++i) {
            const RegDataRecord& record = mRegData[static_cast<std::size_t>(i)];
            if (record.placed || !record.scsiAddressValid) continue;
            const std::uint32_t key = record.scsiAddress.portNumber * 4096u + record.scsiAddress.pathId * 256u +
                                      record.scsiAddress.targetId * 16u + record.scsiAddress.lun;
            if (best < 0 || key <= bestKey) {  // on equal keys the later record wins
                best = i;
                bestKey = key;
            }
        }
        if (best < 0) break;
        // The flag is set before the move; a moved bool keeps its value, so the second loop still
        // sees it on the moved-from element.
        mRegData[static_cast<std::size_t>(best)].placed = true;
        ordered.push_back(std::move(mRegData[static_cast<std::size_t>(best)]));
    }
    for (int i = 0; i < count; ++i) {
        if (!mRegData[static_cast<std::size_t>(i)].placed) ordered.push_back(std::move(mRegData[static_cast<std::size_t>(i)]));
    }
    for (int i = 0; i < count; ++i) mRegData[static_cast<std::size_t>(i)] = std::move(ordered[static_cast<std::size_t>(i)]);
    Trace("Rearrange Array ok\n");
}

// Storage facts must come before the sort, which keys on them, and parent nodes only after it,
// since ReadRecordNodes addresses records by their final index.
int TDevMgr::GetCdRomRegistryInfo() {
    if (!CheckSystemSupport()) return 0;
    Trace("call GetGuidRegistryInfo(CdRomClassGuid)\n");
    const int count = GetGuidRegistryInfo(kCdRomInterfaceGuid, mRegData, static_cast<int>(mRegData.size()));
    if (count == 0) return 0;
    Trace("call GetScsiAddr\n");
    for (int i = 0; i < count; ++i) {
        RegDataRecord& record = mRegData[static_cast<std::size_t>(i)];
        ReadStorageFacts(record);
        record.ide = record.enumerator == "IDE";
    }
    Trace(Format("dwCount = %d\n", count));
    OrderByScsiAddress(count);

    Trace("call GetGuidRegistryInfoByDriver(GUID_DEVCLASS_HDC)\n");
    // Lets the user-interface thread handle its pending window messages before the long
    // device-tree walks.
    for (int i = 0; i < 5; ++i) {
        if (env_.pumpMessages) env_.pumpMessages();
    }
    // These two lists only reach the trace; scratch is discarded afterward.
    std::vector<RegDataRecord> scratch;
    if (const int controllers = GetGuidRegistryInfoByDriver(kHardDiskControllerGuid, scratch); controllers != 0) {
        Trace(Format("dwCountDriver = %d\n", controllers));
    }
    Trace("call GetGuidRegistryInfoByDriver(GUID_DEVCLASS_SCSIADAPTER)\n");
    if (const int adapters = GetGuidRegistryInfoByDriver(kScsiAdapterGuid, scratch); adapters != 0) {
        Trace(Format("dwCountDriverScsi = %d\n", adapters));
    }
    for (int j = 0; j < count; ++j) {
        // The sort left placed set on every record with a valid address.
        mRegData[static_cast<std::size_t>(j)].placed = false;
        ReadRecordNodes(j);
    }
    return count;
}

// Scans every present device of every class and keeps one whose upper-cased driver key contains
// the upper-cased class GUID; devices without a readable driver key are skipped. Scanning stops
// once 16 are kept, so later matches are dropped.
int TDevMgr::GetGuidRegistryInfoByDriver(const std::string& classGuid, std::vector<RegDataRecord>& list) {
    list.clear();
    if (!CheckSystemSupport()) return 0;
    const std::string classText = Upper(classGuid);
    Trace("call fpSetupDiGetClassDevs\n");
    const os::DeviceSet set = env_.installer.GetClassDevs("", os::kDigcfPresent | os::kDigcfAllClasses);
    if (set == 0) return 0;
    Trace("call fpSetupDiEnumDeviceInfo\n");
    os::DeviceInfoData device;
    for (std::uint32_t i = 0; list.size() < kMaxRegDataRecords && env_.installer.EnumDeviceInfo(set, i, device); ++i) {
        Trace(Format("call fpSetupDiGetDeviceRegistryProperty(SPDRP_DRIVER)...i=%d\n", static_cast<int>(i)));
        std::vector<std::uint8_t> value;
        std::uint32_t required = 0;
        if (!env_.installer.GetDeviceRegistryProperty(set, device, os::DeviceProperty::Driver, 512, value, required)) {
            continue;
        }
        const std::string driverKey = FirstString(value);
        Trace(Format("DRIVER = %s...i=%d\n", driverKey.c_str(), static_cast<int>(i)));
        if (Upper(driverKey).find(classText) == std::string::npos) continue;
        RegDataRecord& record = list.emplace_back();
        record.driverKey = driverKey;
        Trace("call SetupDiGetDeviceInstanceId\n");
        env_.installer.GetDeviceInstanceId(set, device, 512, record.instanceId);
        Trace(Format("DeviceInstanceID = %s\n", record.instanceId.c_str()));
        for (const TextProperty& field : kTextProperties) {
            if (!field.inDriverList) continue;
            Trace(Format("call fpSetupDiGetDeviceRegistryProperty(%s)\n", field.trace));
            record.*field.field = Text(set, device, field.property);
        }
    }
    Trace("call fpSetupDiDestroyDeviceInfoList\n");
    // Read before DestroyDeviceInfoList so that call cannot replace it.
    const std::uint32_t error = env_.installer.LastError();
    env_.installer.DestroyDeviceInfoList(set);
    if (error != 0 && error != os::kErrorNoMoreItems) return 0;
    return static_cast<int>(list.size());
}

// Returns the parent of instanceId, whose next is built by the same call on the parent's own ID,
// until a node has no parent or the depth passes 64.
std::unique_ptr<DevNodeInfo> TDevMgr::GetParentNodeInfo(const std::string& instanceId, int depth) {
    os::DeviceNode node = 0;
    os::DeviceNode parent = 0;
    // The tree's depth bounds the walk even on a tree whose parents form a loop.
    if (depth > 64 || env_.installer.LocateDevNode(instanceId, node) != os::kCrSuccess ||
        env_.installer.GetParent(node, parent) != os::kCrSuccess) {
        return nullptr;
    }
    auto info = std::make_unique<DevNodeInfo>();
    env_.installer.GetDeviceId(parent, kTextBufferSize, info->instanceId);
    const std::string upper = Upper(info->instanceId);
    // VEN_/DEV_ markers are tried first, VID_/PID_ only when USB also appears; an ID with neither
    // pair keeps both IDs at 0.
    if (upper.find("VEN_") != std::string::npos && upper.find("DEV_") != std::string::npos) {
        info->vendorId = HexAfter(upper, "VEN_");
        info->deviceId = HexAfter(upper, "DEV_");
    } else if (upper.find("USB") != std::string::npos && upper.find("VID_") != std::string::npos &&
               upper.find("PID_") != std::string::npos) {
        info->vendorId = HexAfter(upper, "VID_");
        info->deviceId = HexAfter(upper, "PID_");
    }
    std::vector<std::uint8_t> value;
    auto cmText = [&](os::DeviceProperty property, std::uint32_t size) {
        value.clear();
        return env_.installer.GetDevNodeRegistryProperty(parent, os::CmPropertyOf(property), size, value) ==
                       os::kCrSuccess
                   ? FirstString(value)
                   : std::string();
    };
    info->description = cmText(os::DeviceProperty::DeviceDescription, kTextBufferSize);
    info->driverKey = cmText(os::DeviceProperty::Driver, kTextBufferSize);
    info->classGuid = Upper(cmText(os::DeviceProperty::ClassGuid, 39));
    // With a class known, the present devices of that class are searched for this instance ID; the
    // match's properties replace the driver key and description read above and add numbers, name,
    // location and service. Without a class or a match those fields keep their defaults.
    if (!info->classGuid.empty()) {
        const os::DeviceSet set = env_.installer.GetClassDevs(info->classGuid, os::kDigcfPresent);
        os::DeviceInfoData device;
        for (std::uint32_t i = 0; set != 0 && env_.installer.EnumDeviceInfo(set, i, device); ++i) {
            std::string id;
            if (!env_.installer.GetDeviceInstanceId(set, device, kTextBufferSize, id) || id != info->instanceId) continue;
            std::uint32_t required = 0;
            auto number = [&](os::DeviceProperty property, std::uint32_t& out) {
                value.clear();
                if (!env_.installer.GetDeviceRegistryProperty(set, device, property, 4, value, required)) return false;
                out = Dword(value);
                return true;
            };
            std::uint32_t n = 0;
            if ((info->busNumberValid = number(os::DeviceProperty::BusNumber, n))) info->busNumber = static_cast<std::uint8_t>(n);
            if ((info->uiNumberValid = number(os::DeviceProperty::UiNumber, n))) info->uiNumber = static_cast<std::uint8_t>(n);
            info->driverKey = Text(set, device, os::DeviceProperty::Driver);
            info->description = Text(set, device, os::DeviceProperty::DeviceDescription);
            info->friendlyName = Text(set, device, os::DeviceProperty::FriendlyName);
            info->location = Text(set, device, os::DeviceProperty::LocationInformation);
            // Device number from the high 16 bits, function from the low byte: 0x00070001 gives
            // device 7, function 1. Only 8 bits of each survive, as with the bus and UI numbers.
            if (number(os::DeviceProperty::Address, n)) {
                info->deviceNumber = static_cast<std::uint8_t>(n >> 16);
                info->functionNumber = static_cast<std::uint8_t>(n & 0xFF);
                info->deviceNumberValid = info->functionNumberValid = true;
            }
            info->service = Text(set, device, os::DeviceProperty::Service);
            break;
        }
        if (set != 0) env_.installer.DestroyDeviceInfoList(set);
    }
    info->next = GetParentNodeInfo(info->instanceId, depth + 1);
    return info;
}

}  // namespace lowlevel
