/*
 * Wraps the system's device-installation and configuration-manager libraries to count CD-ROM
 * drives and to remove and re-enumerate devices, tracing each step. The constructor loads both
 * libraries, reads the system version and sets up two trace files, one in the root and one in the
 * temp or program directory. Initialize, the removals, ReenumerateDevice and RescanPC first check
 * that both libraries loaded and export every entry point listed. Initialize sizes the registry
 * record list from the CD-ROM drive count before filling it. A trace that cannot be opened reaches
 * the run log at most once per file.
 */
#include "lowlevel/dev_mgr.h"

#include <cstdarg>
#include <cstdio>

#include "lowlevel/trace_format.h"

namespace lowlevel {

namespace {

constexpr const char* kRootTrace = "C:\\DEBUG.TXT";

constexpr std::array<const char*, 13> kSetupApiFunctions = {
    "SetupDiGetClassDevsA",        "SetupDiEnumDeviceInfo",          "SetupDiEnumDeviceInterfaces",
    "SetupDiGetDeviceInterfaceDetailA", "SetupDiDestroyDeviceInfoList", "SetupDiGetDeviceRegistryPropertyA",
    "SetupDiGetClassImageIndex",   "SetupDiCallClassInstaller",      "SetupDiSetClassInstallParamsA",
    "SetupDiOpenClassRegKey",      "SetupDiGetClassImageList",       "SetupDiDestroyClassImageList",
    "SetupDiGetDeviceInstanceIdA"};
// The configuration-manager entry points the support check asks for; the resource functions
// are not part of it.
constexpr std::array<const char*, 10> kConfigManagerFunctions = {
    "CM_Get_Device_IDA", "CM_Get_Child",       "CM_Get_DevNode_Registry_PropertyA", "CM_Get_Sibling",
    "CM_Get_Parent",     "CM_Get_DevNode_Status", "CM_Locate_DevNodeA", "CM_Locate_DevNode_ExA",
    "CM_Reenumerate_DevNode", "CM_Reenumerate_DevNode_Ex"};

}  // namespace

std::string Format(const char* format, ...) {
    // vsnprintf cuts output beyond 1023 characters and ends the buffer with a NUL.
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

TDevMgr::TDevMgr(DevMgrEnvironment environment) : env_(std::move(environment)) {
    std::string directory;
    // Falls back to the program directory when the temp directory cannot be had. A backslash is
    // added only when missing, and an empty directory leaves a bare relative name.
    if (!env_.system.TempDirectory(directory)) env_.system.ProgramDirectory(directory);
    if (!directory.empty() && directory.back() != '\\') directory += '\\';
    tempTracePath_ = directory + "DEBUG.TXT";
    // The temp trace starts each run removed; the root trace is emptied below by writing no bytes
    // to it.
    env_.files.Remove(tempTracePath_);

    setupApi_ = env_.libraries.Load("Setupapi.dll");
    configManager_ = env_.libraries.Load("cfgmgr32.dll");

    os::VersionRecord version;
    // When neither version call succeeds, the version fields and nt_ keep their initial values.
    if (env_.system.ReadVersionEx(version) || env_.system.ReadVersion(version)) {
        major_ = version.majorVersion;
        minor_ = version.minorVersion;
        platformId_ = version.platformId;
        productType_ = version.productType;
        nt_ = platformId_ == os::kPlatformNT;
    }

    os::WriteRefusal why = os::WriteRefusal::None;
    // A refusal logged here sets rootTraceRefused_, so later appends to the same file do not log
    // it again.
    if (!env_.files.WriteAll(kRootTrace, {}, why)) LogRefusal(kRootTrace, why, rootTraceRefused_);
    Trace("Constructor ok \n");
}

TDevMgr::~TDevMgr() {
    mRegData.clear();
    setupApi_.reset();
    configManager_.reset();
    // The trace below still runs; with the sink cleared, a refusal can no longer reach the log.
    env_.log = nullptr;  // the run log and its window may be gone by now
    Trace("Deconstructor ok \n");
}

void TDevMgr::Trace(const std::string& line) { AppendTrace(kRootTrace, line, rootTraceRefused_); }

void TDevMgr::TempTrace(const std::string& line) { AppendTrace(tempTracePath_, line, tempTraceRefused_); }

void TDevMgr::AppendTrace(const std::string& path, const std::string& line, bool& refusalLogged) {
    os::WriteRefusal why = os::WriteRefusal::None;
    if (auto file = env_.files.OpenAppend(path, why)) {
        file->Write(line);
    } else {
        LogRefusal(path, why, refusalLogged);
    }
}

// A trace that merely cannot be written (no right to the folder) stays quiet, as it always did; a
// name someone pointed elsewhere is told once.
void TDevMgr::LogRefusal(const std::string& path, os::WriteRefusal why, bool& refusalLogged) {
    // Only a refusal other than None or Failed reaches the run log, once per flag, and only while
    // a log sink is set.
    if (refusalLogged || why == os::WriteRefusal::None || why == os::WriteRefusal::Failed || !env_.log) return;
    refusalLogged = true;
    env_.log("DEVTRACE=0 " + path + " " + os::WriteRefusalText(why));
}

bool TDevMgr::CheckSystemSupport() {
    Trace("Check sysytem support\n");
    // A library that failed to load, or any missing entry point, fails the check before its
    // success trace.
    if (setupApi_ == nullptr || configManager_ == nullptr) return false;
    for (const char* name : kSetupApiFunctions) {
        if (!setupApi_->Has(name)) return false;
    }
    for (const char* name : kConfigManagerFunctions) {
        if (!configManager_->Has(name)) return false;
    }
    Trace("Check sysytem support ok\n");
    return true;
}

int TDevMgr::CountCdRomDrives() {
    int count = 0;
    for (const std::string& root : env_.storage.LogicalDriveRoots()) {
        if (env_.storage.GetDriveType(root) == os::DriveType::CdRom) ++count;
    }
    return count;
}

bool TDevMgr::Initialize() {
    if (!CheckSystemSupport()) return false;
    const int capacity = CountCdRomDrives();
    if (capacity < 0) return false;
    capacity_ = static_cast<std::int16_t>(capacity);
    mRegData.clear();
    recordCount_ = 0;
    Trace("new memory for mRegData\n");
    // No more than kMaxRegDataRecords records are allotted, however many CD-ROM roots there are.
    mRegData.resize(static_cast<std::size_t>(std::min<int>(capacity_, kMaxRegDataRecords)));
    Trace("call GetCdRomRegistryInfo\n");
    recordCount_ = GetCdRomRegistryInfo();
    Trace("call LoadTxModeSetting\n");
    LoadTxModeSetting();
    return true;
}

// The class installer's removal of every device of the set, or of the one with the ID.
bool TDevMgr::RemoveWalk(os::DeviceSet set, const std::string& instanceId) {
    Trace(Format("hDevInfoSet: %X\n", static_cast<unsigned>(set)));
    Trace(Format("sTargetDrvId: %s\n", instanceId.c_str()));
    Trace(Format("DeviceInfoData.cbSize: %d\n", 28));
    // With no ID, the walk succeeds whatever the installer answers. With an ID, it succeeds only
    // once that device is removed, and it stops there.
    bool result = instanceId.empty();
    os::DeviceInfoData device;
    for (std::uint32_t index = 0; env_.installer.EnumDeviceInfo(set, index, device); ++index) {
        if (!instanceId.empty()) {
            std::string id;
            // A device whose ID cannot be read, or differs, is skipped.
            if (env_.installer.GetDeviceId(device.node, 260, id) != os::kCrSuccess || id != instanceId) continue;
        }
        // A failed stop request is only traced; removal is tried anyway.
        if (!env_.installer.SetPropertyChangeParams(set, device, os::kDicsStop, os::kDicsFlagConfigSpecific, 0)) {
            Trace(Format("fpSetupDiSetClassInstallParams FAIL, error : %X\n", env_.installer.LastError()));
        }
        if (env_.installer.CallClassInstaller(os::kDifRemove, set, device)) {
            Trace("fpSetupDiCallClassInstaller OK\n");
            if (!instanceId.empty()) {
                result = true;
                break;
            }
        } else {
            Trace("fpSetupDiCallClassInstaller FAIL\n");
        }
    }
    // The set is destroyed on every way out of the walk, including the break, so callers hand it
    // over and must not use it afterwards.
    env_.installer.DestroyDeviceInfoList(set);
    return result;
}

bool TDevMgr::RemoveDevice(const std::string& instanceId) {
    if (!CheckSystemSupport()) return false;
    const os::DeviceSet set = env_.installer.GetClassDevs("", os::kDigcfPresent | os::kDigcfAllClasses);
    if (set == 0) return false;
    return RemoveWalk(set, instanceId);
}

bool TDevMgr::RemoveCdRomDevices() {
    if (!CheckSystemSupport()) return false;
    // This set holds only devices exposing the CD-ROM interface, unlike RemoveDevice's present
    // devices of all classes.
    const os::DeviceSet set = env_.installer.GetClassDevs(kCdRomInterfaceGuid, os::kDigcfDeviceInterface);
    if (set == 0) return false;
    return RemoveWalk(set, "");
}

bool TDevMgr::ReenumerateDevice(const std::string& instanceId) {
    if (!CheckSystemSupport()) return false;
    os::DeviceNode node = 0;
    if (env_.installer.LocateDevNode(instanceId, node) != os::kCrSuccess) return false;
    return env_.installer.ReenumerateDevNode(node, 0) == os::kCrSuccess;
}

bool TDevMgr::ReenumerateControllers() {
    // Hard-disk controllers are re-enumerated before SCSI adapters. The first instance that fails
    // ends the whole call with false.
    for (const char* guid : {kHardDiskControllerGuid, kScsiAdapterGuid}) {
        std::vector<RegDataRecord> list;
        const int count = GetGuidRegistryInfoByDriver(guid, list);
        for (int i = 0; i < count; ++i) {
            if (!ReenumerateDevice(list[static_cast<std::size_t>(i)].instanceId)) return false;
        }
    }
    return true;
}

bool TDevMgr::RescanPC() {
    if (!CheckSystemSupport()) return false;
    std::string computer;
    env_.system.ComputerName(computer);
    // Builds a double-backslash machine name from at most 258 characters of the computer name; an
    // empty name gives a bare double backslash.
    const std::string machine = "\\\\" + computer.substr(0, 258);
    Trace(Format("Before RescanPC: %s\n", machine.c_str()));
    os::MachineHandle handle = 0;
    if (env_.installer.ConnectMachine(machine, handle) != os::kCrSuccess) return false;
    os::DeviceNode root = 0;
    // An empty device ID locates the connected machine's root node, and re-enumerating it rescans
    // the whole device tree.
    if (env_.installer.LocateDevNodeEx("", handle, root) != os::kCrSuccess) return false;
    if (env_.installer.ReenumerateDevNodeEx(root, 0, handle) != os::kCrSuccess) return false;
    Trace(Format("RescanPC OK: %s\n", machine.c_str()));
    return true;
}

}  // namespace lowlevel
