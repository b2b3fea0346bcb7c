// SetupAPI and the configuration manager, every entry point bound by name from "setupapi.dll" and
// "cfgmgr32.dll" of the system directory (loaded by their full path there) when first needed: a system without one fails that operation at once (error
// 127, or CR_FAILURE for the configuration manager), as it would on an old Windows.
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "os/device_installer.h"
#include "os/win32/system_library.h"

namespace os {
namespace {

// The records handed to SetupAPI: packed to 1 byte on 32-bit Windows, to 8 on 64-bit.
#if defined(_WIN64)
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
// The detail header is cbSize plus the first character of DevicePath: 4 + 1 = 5 bytes packed on
// 32-bit, rounded to 8 on 64-bit. GetDeviceInterfaceDetail puts this size in cbSize.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
static_assert(sizeof(SP_DEVINSTALL_PARAMS_A) == 320);
#else
static_assert(sizeof(SP_DEVINFO_DATA) == 28);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);
static_assert(sizeof(SP_DEVINSTALL_PARAMS_A) == 296);
#endif
// In the device record, cbSize takes 4 bytes and the class GUID 16, so DevInst lands at 20 and
// Reserved at 24. That gives 28 bytes packed, or 32 once the pointer-sized Reserved is 8-byte
// aligned on 64-bit.
static_assert(offsetof(SP_DEVINFO_DATA, ClassGuid) == 4);
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20);
static_assert(offsetof(SP_DEVINFO_DATA, Reserved) == 24);
// The property-change record starts with the 8-byte class-install header (cbSize and
// InstallFunction), followed by three 4-byte fields at 8, 12 and 16, 20 bytes in all.
static_assert(sizeof(SP_CLASSINSTALL_HEADER) == 8);
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20);
static_assert(offsetof(SP_PROPCHANGE_PARAMS, StateChange) == 8);
static_assert(offsetof(SP_PROPCHANGE_PARAMS, Scope) == 12);
static_assert(offsetof(SP_PROPCHANGE_PARAMS, HwProfile) == 16);

// AllocatedResources keeps only this many leading bytes of each descriptor, and its data buffer is
// never smaller, so the copy stays in bounds.
constexpr std::size_t kResourceDataSize = sizeof(ResourceDescriptorData);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and back.
std::string GuidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Accepts only the 38-character braced form (2 braces, 32 hex digits, 4 dashes) and needs all 11
// fields converted. On failure, guid is left as it was.
bool ParseGuid(const std::string& text, GUID& guid) {
    unsigned long data1 = 0;
    unsigned data2 = 0, data3 = 0, b[8] = {};
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &b[0], &b[1],
                    &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11) {
        return false;
    }
    guid.Data1 = data1;
    guid.Data2 = static_cast<unsigned short>(data2);
    guid.Data3 = static_cast<unsigned short>(data3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

// A null module gives a null entry, so every entry of a library that did not load stays null. The
// FARPROC is cast through void* to reach the function-pointer type.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
    return module == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Declares a member with exactly the type of the SDK function of that name and binds it to the
// export of the same name, which # turns into a string.
#define ZERFIN_ENTRY(module, name) decltype(&::name) name = Bind<decltype(&::name)>(module, #name)

// The entry points, bound once per process; a missing one stays null.
struct EntryPoints {
    // Members are initialized in declaration order, so both libraries are loaded before any entry
    // below is bound from them.
    HMODULE setupApi = win32::LoadSystemLibrary(L"setupapi.dll");
    HMODULE configManager = win32::LoadSystemLibrary(L"cfgmgr32.dll");
    ZERFIN_ENTRY(setupApi, SetupDiGetClassDevsA);
    ZERFIN_ENTRY(setupApi, SetupDiDestroyDeviceInfoList);
    ZERFIN_ENTRY(setupApi, SetupDiEnumDeviceInfo);
    ZERFIN_ENTRY(setupApi, SetupDiEnumDeviceInterfaces);
    ZERFIN_ENTRY(setupApi, SetupDiGetDeviceInterfaceDetailA);
    ZERFIN_ENTRY(setupApi, SetupDiGetDeviceRegistryPropertyA);
    ZERFIN_ENTRY(setupApi, SetupDiGetDeviceInstanceIdA);
    ZERFIN_ENTRY(setupApi, SetupDiSetClassInstallParamsA);
    ZERFIN_ENTRY(setupApi, SetupDiCallClassInstaller);
    ZERFIN_ENTRY(setupApi, SetupDiGetDeviceInstallParamsA);
    ZERFIN_ENTRY(setupApi, CM_Connect_MachineA);
    ZERFIN_ENTRY(configManager, CM_Locate_DevNodeA);
    ZERFIN_ENTRY(configManager, CM_Locate_DevNode_ExA);
    ZERFIN_ENTRY(configManager, CM_Get_Parent);
    ZERFIN_ENTRY(configManager, CM_Get_Device_IDA);
    ZERFIN_ENTRY(configManager, CM_Get_DevNode_Registry_PropertyA);
    ZERFIN_ENTRY(configManager, CM_Reenumerate_DevNode);
    ZERFIN_ENTRY(configManager, CM_Reenumerate_DevNode_Ex);
    ZERFIN_ENTRY(configManager, CM_Get_First_Log_Conf);
    ZERFIN_ENTRY(configManager, CM_Get_Next_Res_Des);
    ZERFIN_ENTRY(configManager, CM_Get_Res_Des_Data_Size);
    ZERFIN_ENTRY(configManager, CM_Get_Res_Des_Data);
    ZERFIN_ENTRY(configManager, CM_Free_Res_Des_Handle);
    ZERFIN_ENTRY(configManager, CM_Free_Log_Conf_Handle);
};
#undef ZERFIN_ENTRY

// Each thread sees the error of its own last SetupAPI call, and LastError returns it.
thread_local std::uint32_t t_lastError = 0;

// Records the thread's error of a SetupAPI call; a missing entry point is error 127.
bool Outcome(bool called, BOOL result) {
    // A call that could not be made because its entry is missing reports ERROR_PROC_NOT_FOUND
    // (127).
    if (!called) {
        t_lastError = ERROR_PROC_NOT_FOUND;
        return false;
    }
    t_lastError = result ? 0 : GetLastError();
    return result != FALSE;
}

// Rebuilds the SetupAPI record from the caller's copy: the class travels as text and is parsed
// back, and the node and reserved value are put back as EnumDeviceInfo returned them.
SP_DEVINFO_DATA Record(const DeviceInfoData& device) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    ParseGuid(device.classGuid, data.ClassGuid);
    data.DevInst = device.node;
    data.Reserved = device.reserved;
    return data;
}

HDEVINFO SetOf(DeviceSet set) { return reinterpret_cast<HDEVINFO>(set); }

class Win32DeviceInstaller final : public DeviceInstaller {
public:
    std::uint32_t LastError() override { return t_lastError; }

    DeviceSet GetClassDevs(const std::string& classGuid, std::uint32_t flags) override {
        // Failure returns 0 as the set; the comma expressions set the error and then yield 0.
        if (e_.SetupDiGetClassDevsA == nullptr) return Outcome(false, FALSE), 0;
        GUID guid{};
        // With the all-classes flag set, the class text is never parsed and a null GUID is passed,
        // so an empty or malformed text is accepted there.
        const bool all = (flags & kDigcfAllClasses) != 0;
        if (!all && !ParseGuid(classGuid, guid)) return t_lastError = ERROR_INVALID_PARAMETER, 0;
        const HDEVINFO set = e_.SetupDiGetClassDevsA(all ? nullptr : &guid, nullptr, nullptr, flags);
        // INVALID_HANDLE_VALUE from SetupAPI is turned into 0, the only failure value callers see.
        if (set == INVALID_HANDLE_VALUE) return Outcome(true, FALSE), 0;
        t_lastError = 0;
        return reinterpret_cast<DeviceSet>(set);
    }

    bool DestroyDeviceInfoList(DeviceSet set) override {
        const bool bound = e_.SetupDiDestroyDeviceInfoList != nullptr;
        // The short-circuit keeps a null entry from being called, and Outcome then reports 127.
        return Outcome(bound, bound && e_.SetupDiDestroyDeviceInfoList(SetOf(set)));
    }

    // Indexes run from 0; past the last device this returns false with ERROR_NO_MORE_ITEMS in
    // LastError.
    bool EnumDeviceInfo(DeviceSet set, std::uint32_t index, DeviceInfoData& device) override {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        const bool bound = e_.SetupDiEnumDeviceInfo != nullptr;
        if (!Outcome(bound, bound && e_.SetupDiEnumDeviceInfo(SetOf(set), index, &data))) return false;
        device = {GuidText(data.ClassGuid), data.DevInst, data.Reserved};
        return true;
    }

    bool EnumDeviceInterfaces(DeviceSet set, const std::string& classGuid, std::uint32_t index,
                              DeviceInterfaceData& data) override {
        SP_DEVICE_INTERFACE_DATA record{};
        if (!Interface(set, classGuid, index, record)) return false;
        // Only the class text and index are kept. GetDeviceInterfaceDetail enumerates again with
        // them to rebuild the SetupAPI record, so it must be given the same set.
        data = {classGuid, index};
        return true;
    }

    bool GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterfaceData& data, std::uint32_t bufferSize,
                                  std::string& path) override {
        SP_DEVICE_INTERFACE_DATA record{};
        if (!Interface(set, data.classGuid, data.index, record)) return false;
        // Anything smaller than the header is refused before any call is made; on 32-bit, a
        // bufferSize of 4 is below the 5-byte header.
        if (bufferSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return t_lastError = ERROR_INSUFFICIENT_BUFFER, false;
        // Eight zeroed bytes past the length given to SetupAPI guarantee a terminator after
        // DevicePath, however much of the buffer the call fills.
        std::vector<std::uint8_t> buffer(bufferSize + 8);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        const bool bound = e_.SetupDiGetDeviceInterfaceDetailA != nullptr;
        if (!Outcome(bound, bound && e_.SetupDiGetDeviceInterfaceDetailA(SetOf(set), &record, detail, bufferSize,
                                                                         nullptr, nullptr))) {
            return false;
        }
        path = detail->DevicePath;
        return true;
    }

    bool GetDeviceRegistryProperty(DeviceSet set, const DeviceInfoData& device, DeviceProperty property,
                                   std::uint32_t bufferSize, std::vector<std::uint8_t>& value,
                                   std::uint32_t& required) override {
        SP_DEVINFO_DATA data = Record(device);
        // At least one byte is allocated so a valid pointer goes out even when bufferSize is 0,
        // which asks SetupAPI only for the size it needs.
        std::vector<std::uint8_t> buffer(bufferSize == 0 ? 1 : bufferSize);
        DWORD needed = 0;
        DWORD type = 0;
        const bool bound = e_.SetupDiGetDeviceRegistryPropertyA != nullptr;
        const bool ok = Outcome(bound, bound && e_.SetupDiGetDeviceRegistryPropertyA(
                                                    SetOf(set), &data, static_cast<DWORD>(property), &type,
                                                    buffer.data(), bufferSize, &needed));
        // required is set before the failure check, so a caller that passed 0 and got required 40
        // can retry with 40.
        required = needed;
        if (!ok) return false;
        // The value is trimmed to the bytes SetupAPI reports; the registry type is read but
        // dropped.
        buffer.resize(needed);
        value = std::move(buffer);
        return true;
    }

    bool GetDeviceInstanceId(DeviceSet set, const DeviceInfoData& device, std::uint32_t bufferSize,
                             std::string& id) override {
        SP_DEVINFO_DATA data = Record(device);
        // The buffer is one zeroed byte larger than the size SetupAPI is told, so the copy into id
        // always finds a terminator.
        std::vector<char> buffer(bufferSize + 1, '\0');
        const bool bound = e_.SetupDiGetDeviceInstanceIdA != nullptr;
        if (!Outcome(bound, bound && e_.SetupDiGetDeviceInstanceIdA(SetOf(set), &data, buffer.data(), bufferSize,
                                                                    nullptr))) {
            return false;
        }
        id = buffer.data();
        return true;
    }

    bool SetPropertyChangeParams(DeviceSet set, const DeviceInfoData& device, std::uint32_t stateChange,
                                 std::uint32_t scope, std::uint32_t hardwareProfile) override {
        SP_DEVINFO_DATA data = Record(device);
        SP_PROPCHANGE_PARAMS params{};
        // cbSize is the size of the header alone, while the size of the whole record goes as the
        // last argument. The parameters apply to a later DIF_PROPERTYCHANGE call of the class
        // installer on the same set and device.
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        params.StateChange = stateChange;
        params.Scope = scope;
        params.HwProfile = hardwareProfile;
        const bool bound = e_.SetupDiSetClassInstallParamsA != nullptr;
        return Outcome(bound, bound && e_.SetupDiSetClassInstallParamsA(SetOf(set), &data, &params.ClassInstallHeader,
                                                                        sizeof params));
    }

    bool CallClassInstaller(std::uint32_t function, DeviceSet set, const DeviceInfoData& device) override {
        SP_DEVINFO_DATA data = Record(device);
        const bool bound = e_.SetupDiCallClassInstaller != nullptr;
        return Outcome(bound, bound && e_.SetupDiCallClassInstaller(function, SetOf(set), &data));
    }

    bool GetDeviceInstallParams(DeviceSet set, const DeviceInfoData& device) override {
        SP_DEVINFO_DATA data = Record(device);
        // The parameters are fetched only to learn whether the call succeeds; their contents are
        // not returned.
        SP_DEVINSTALL_PARAMS_A params{};
        params.cbSize = sizeof params;
        const bool bound = e_.SetupDiGetDeviceInstallParamsA != nullptr;
        return Outcome(bound, bound && e_.SetupDiGetDeviceInstallParamsA(SetOf(set), &data, &params));
    }

    std::uint32_t LocateDevNode(const std::string& instanceId, DeviceNode& node) override {
        // A missing entry returns kCrFailure. The configuration-manager methods return the
        // CONFIGRET code as it is and leave LastError alone.
        if (e_.CM_Locate_DevNodeA == nullptr) return kCrFailure;
        DEVINST instance = 0;
        // The id is copied because the call takes a writable string. An empty id goes out as null,
        // which locates the root of the device tree.
        std::string id = instanceId;
        const CONFIGRET result = e_.CM_Locate_DevNodeA(&instance, id.empty() ? nullptr : id.data(),
                                                       CM_LOCATE_DEVNODE_NORMAL);
        if (result == CR_SUCCESS) node = instance;
        return result;
    }

    std::uint32_t LocateDevNodeEx(const std::string& instanceId, MachineHandle machine, DeviceNode& node) override {
        if (e_.CM_Locate_DevNode_ExA == nullptr) return kCrFailure;
        DEVINST instance = 0;
        std::string id = instanceId;
        const CONFIGRET result = e_.CM_Locate_DevNode_ExA(&instance, id.empty() ? nullptr : id.data(),
                                                          CM_LOCATE_DEVNODE_NORMAL, reinterpret_cast<HMACHINE>(machine));
        if (result == CR_SUCCESS) node = instance;
        return result;
    }

    // Moves one level up the device tree; parent is written only on CR_SUCCESS.
    std::uint32_t GetParent(DeviceNode node, DeviceNode& parent) override {
        if (e_.CM_Get_Parent == nullptr) return kCrFailure;
        DEVINST instance = 0;
        const CONFIGRET result = e_.CM_Get_Parent(&instance, node, 0);
        if (result == CR_SUCCESS) parent = instance;
        return result;
    }

    std::uint32_t GetDeviceId(DeviceNode node, std::uint32_t bufferSize, std::string& id) override {
        if (e_.CM_Get_Device_IDA == nullptr) return kCrFailure;
        std::vector<char> buffer(bufferSize + 1, '\0');
        const CONFIGRET result = e_.CM_Get_Device_IDA(node, buffer.data(), bufferSize, 0);
        if (result == CR_SUCCESS) id = buffer.data();
        return result;
    }

    std::uint32_t GetDevNodeRegistryProperty(DeviceNode node, std::uint32_t cmProperty, std::uint32_t bufferSize,
                                             std::vector<std::uint8_t>& value) override {
        if (e_.CM_Get_DevNode_Registry_PropertyA == nullptr) return kCrFailure;
        std::vector<std::uint8_t> buffer(bufferSize == 0 ? 1 : bufferSize);
        // length goes in as the buffer size and comes back as the bytes written, and the value is
        // trimmed to that length. On failure, value is left unchanged.
        ULONG length = bufferSize;
        ULONG type = 0;
        const CONFIGRET result = e_.CM_Get_DevNode_Registry_PropertyA(node, cmProperty, &type, buffer.data(), &length, 0);
        if (result == CR_SUCCESS) {
            buffer.resize(length);
            value = std::move(buffer);
        }
        return result;
    }

    std::uint32_t ReenumerateDevNode(DeviceNode node, std::uint32_t flags) override {
        return e_.CM_Reenumerate_DevNode == nullptr ? kCrFailure : e_.CM_Reenumerate_DevNode(node, flags);
    }

    std::uint32_t ReenumerateDevNodeEx(DeviceNode node, std::uint32_t flags, MachineHandle machine) override {
        if (e_.CM_Reenumerate_DevNode_Ex == nullptr) return kCrFailure;
        return e_.CM_Reenumerate_DevNode_Ex(node, flags, reinterpret_cast<HMACHINE>(machine));
    }

    // machine is written only on success and is handed back as an opaque value for the Ex methods.
    std::uint32_t ConnectMachine(const std::string& name, MachineHandle& machine) override {
        if (e_.CM_Connect_MachineA == nullptr) return kCrFailure;
        HMACHINE handle = nullptr;
        const CONFIGRET result = e_.CM_Connect_MachineA(name.c_str(), &handle);
        if (result == CR_SUCCESS) machine = reinterpret_cast<MachineHandle>(handle);
        return result;
    }

    std::uint32_t AllocatedResources(DeviceNode node, std::vector<ResourceDescriptorData>& descriptors) override {
        descriptors.clear();
        // The walk needs all six entries, so if any one is missing it fails before anything is
        // opened.
        if (e_.CM_Get_First_Log_Conf == nullptr || e_.CM_Get_Next_Res_Des == nullptr ||
            e_.CM_Get_Res_Des_Data_Size == nullptr || e_.CM_Get_Res_Des_Data == nullptr ||
            e_.CM_Free_Res_Des_Handle == nullptr || e_.CM_Free_Log_Conf_Handle == nullptr) {
            return kCrFailure;
        }
        LOG_CONF configuration = 0;
        // Only the allocated configuration is read; if there is none, its error is returned with
        // the list empty.
        CONFIGRET result = e_.CM_Get_First_Log_Conf(&configuration, node, ALLOC_LOG_CONF);
        if (result != CR_SUCCESS) return result;
        // The walk starts from the configuration handle itself, which CM_Get_Next_Res_Des accepts
        // in place of a descriptor.
        RES_DES current = static_cast<RES_DES>(configuration);
        for (;;) {
            RES_DES next = 0;
            RESOURCEID type = 0;
            result = e_.CM_Get_Next_Res_Des(&next, current, ResType_All, &type, 0);
            // Each descriptor handle is freed once the next one has been asked for, but never the
            // configuration handle, which is freed after the loop. With two descriptors, D1 is
            // found, then D2 is found and D1 freed, then the third call fails, D2 is freed and the
            // loop ends.
            if (current != static_cast<RES_DES>(configuration)) e_.CM_Free_Res_Des_Handle(current);
            if (result != CR_SUCCESS) break;
            current = next;
            ULONG size = 0;
            result = e_.CM_Get_Res_Des_Data_Size(&size, current, 0);
            // The buffer takes the larger of the reported size and the fixed record size, so the
            // copy below never reads past it, even for a small descriptor.
            std::vector<std::uint8_t> data(size < kResourceDataSize ? kResourceDataSize : size);
            if (result == CR_SUCCESS) result = e_.CM_Get_Res_Des_Data(current, data.data(), size, 0);
            if (result != CR_SUCCESS) {
                // A read failure frees the current handle here, because the top of the loop, which
                // would otherwise free it, is not reached again.
                e_.CM_Free_Res_Des_Handle(current);
                break;
            }
            ResourceDescriptorData first{};
            // Only the first kResourceDataSize bytes are kept, so a longer descriptor is cut
            // short.
            std::memcpy(first.data(), data.data(), kResourceDataSize);
            descriptors.push_back(first);
        }
        e_.CM_Free_Log_Conf_Handle(configuration);
        // Running out of descriptors is the normal end: it becomes success when any were read and
        // kCrNoMoreResDes when none were. Any other code is returned as it is, and the descriptors
        // read so far are kept.
        return result == CR_NO_MORE_RES_DES ? (descriptors.empty() ? kCrNoMoreResDes : kCrSuccess) : result;
    }

private:
    // Finds the interface at index of the parsed class among all devices of the set, since no
    // device record is given. A malformed class text fails with ERROR_INVALID_PARAMETER.
    bool Interface(DeviceSet set, const std::string& classGuid, std::uint32_t index, SP_DEVICE_INTERFACE_DATA& record) {
        GUID guid{};
        if (!ParseGuid(classGuid, guid)) return t_lastError = ERROR_INVALID_PARAMETER, false;
        record.cbSize = sizeof record;
        const bool bound = e_.SetupDiEnumDeviceInterfaces != nullptr;
        return Outcome(bound, bound && e_.SetupDiEnumDeviceInterfaces(SetOf(set), nullptr, &guid, index, &record));
    }

    EntryPoints e_;
};

}  // namespace

// One installer per process, so the entry points are bound once, on the first call.
DeviceInstaller& SystemDeviceInstaller() {
    static Win32DeviceInstaller installer;
    return installer;
}

}  // namespace os
