// The storage stack of the Windows NT family: CD-ROM roots from the logical drive list, drives
// opened by their device name ("\\.\E:") and commands sent with IOCTL_SCSI_PASS_THROUGH_DIRECT.
#include "os/win32/spti_block.h"

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "os/win32/utf.h"

// The seam's member has the name of a Win32 macro; the system function is called by its W name.
#undef GetDriveType

namespace os::win32 {
namespace {

// The block as the system sees it. The sense area starts on the 8-byte boundary after the
// structure, where SenseInfoOffset names it (a 4-byte gap in a 32-bit process, none in a 64-bit one).
struct PassThroughWithSense {
    SCSI_PASS_THROUGH_DIRECT request;
    // alignas(8) puts the sense area on the next 8-byte boundary after the structure: at 48 after
    // 44 bytes in a 32-bit process, and at 56 after 56 bytes in a 64-bit one.
    alignas(8) UCHAR sense[32];
};

// These checks tie the system's structure to the byte layout in spti_block.h, so a header or
// packing difference stops the build instead of sending a misplaced field to the driver.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == kPassThroughLength);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == kPassThroughLayout.dataBufferAt);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == kPassThroughLayout.senseInfoOffsetAt);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == kPassThroughLayout.cdbAt);
static_assert(sizeof(PassThroughWithSense) == kPassThroughBlockSize);
static_assert(offsetof(PassThroughWithSense, sense) == kPassThroughSenseOffset);
static_assert(sizeof(SCSI_ADDRESS) == 8);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4);
static_assert(offsetof(SCSI_ADDRESS, Lun) == 7);
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014);
static_assert(IOCTL_SCSI_GET_ADDRESS == 0x41018);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400);
// These checks are what let Fill cast a DataDirection straight into DataIn.
static_assert(SCSI_IOCTL_DATA_OUT == static_cast<int>(DataDirection::DataOut));
static_assert(SCSI_IOCTL_DATA_IN == static_cast<int>(DataDirection::DataIn));
static_assert(SCSI_IOCTL_DATA_UNSPECIFIED == static_cast<int>(DataDirection::NoData));

// Zeroes the whole block, sense area included, so unset fields, padding and unused sense bytes
// read as 0. CdbLength is always 12, while memcpy copies request.cdb.size() bytes, which has to
// fit the structure's Cdb array.
void Fill(const PassThroughRequest& request, PassThroughWithSense& block) {
    std::memset(&block, 0, sizeof block);
    SCSI_PASS_THROUGH_DIRECT& sptd = block.request;
    sptd.Length = kPassThroughLength;
    sptd.PathId = request.pathId;
    sptd.TargetId = request.targetId;
    sptd.Lun = request.lun;
    sptd.CdbLength = kPassThroughCdbLength;
    sptd.SenseInfoLength = kPassThroughSenseLength;
    sptd.DataIn = static_cast<UCHAR>(request.direction);
    sptd.DataTransferLength = request.length;
    sptd.TimeOutValue = request.timeoutSeconds;
    // The direct variant moves data straight to or from the caller's buffer, which has to stay
    // valid and hold at least `length` bytes for the duration of the call.
    sptd.DataBuffer = request.buffer;
    sptd.SenseInfoOffset = kPassThroughSenseOffset;
    std::memcpy(sptd.Cdb, request.cdb.data(), request.cdb.size());
}

// After the call DataTransferLength holds the bytes actually moved; as many sense bytes are copied
// as result.sense holds, and past what the device returned they are the zeros Fill left.
PassThroughResult Read(const PassThroughWithSense& block) {
    PassThroughResult result;
    result.scsiStatus = block.request.ScsiStatus;
    result.transferred = block.request.DataTransferLength;
    std::memcpy(result.sense.data(), block.sense, result.sense.size());
    return result;
}

class Win32ScsiDevice final : public ScsiDevice {
public:
    explicit Win32ScsiDevice(HANDLE handle) : handle_(handle) {}
    ~Win32ScsiDevice() override { CloseHandle(handle_); }

    // One block serves as both input and output; it is decoded even when the call fails, so
    // callers must check callSucceeded before trusting the status, length or sense.
    PassThroughResult PassThrough(const PassThroughRequest& request) override {
        PassThroughWithSense block;
        Fill(request, block);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                                        sizeof block, &returned, nullptr);
        // Read before anything else can call into the system and change the thread's last error.
        const DWORD error = ok ? 0 : GetLastError();
        PassThroughResult result = Read(block);
        result.callSucceeded = ok != FALSE;
        result.systemError = error;
        return result;
    }

    // Fills `address` and `length` only on success; on failure both keep the values they had.
    bool GetAddress(ScsiAddress& address, std::uint32_t& length) override {
        SCSI_ADDRESS scsi{};
        DWORD returned = 0;
        if (!DeviceIoControl(handle_, IOCTL_SCSI_GET_ADDRESS, &scsi, sizeof scsi, &scsi, sizeof scsi, &returned,
                             nullptr))
            return false;
        length = scsi.Length;
        address.portNumber = scsi.PortNumber;
        address.pathId = scsi.PathId;
        address.targetId = scsi.TargetId;
        address.lun = scsi.Lun;
        return true;
    }

    // The caller prepares the 40-byte query in `block` and gets the answer back in the same bytes;
    // only success is reported, not how many bytes came back.
    bool QueryProperty(std::span<std::uint8_t, 40> block) override {
        DWORD returned = 0;
        return DeviceIoControl(handle_, IOCTL_STORAGE_QUERY_PROPERTY, block.data(), 40, block.data(), 40, &returned,
                               nullptr) != FALSE;
    }

private:
    HANDLE handle_;
};

class Win32StorageSystem final : public StorageSystem {
public:
    std::vector<std::string> LogicalDriveRoots() override {
        std::vector<std::string> roots;
        // Called with no buffer, it returns the size needed in UTF-16 units, including the final
        // terminator.
        const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
        if (needed == 0) return roots;
        // One extra zeroed unit keeps the list terminated even if the second call writes less.
        std::vector<wchar_t> list(needed + 1, L'\0');
        const DWORD written = GetLogicalDriveStringsW(needed, list.data());
        if (written == 0 || written > needed) return roots;
        // The list is root strings separated by a terminator and ended by an empty one.
        for (const wchar_t* root = list.data(); *root != L'\0'; root += wcslen(root) + 1) roots.push_back(Narrow(root));
        return roots;
    }

    DriveType GetDriveType(const std::string& root) override {
        // Any system value not listed, including DRIVE_UNKNOWN, maps to Unknown.
        switch (GetDriveTypeW(Widen(root).c_str())) {
            case DRIVE_NO_ROOT_DIR: return DriveType::NoRootDir;
            case DRIVE_REMOVABLE: return DriveType::Removable;
            case DRIVE_FIXED: return DriveType::Fixed;
            case DRIVE_REMOTE: return DriveType::Remote;
            case DRIVE_CDROM: return DriveType::CdRom;
            case DRIVE_RAMDISK: return DriveType::RamDisk;
            default: return DriveType::Unknown;
        }
    }

    std::unique_ptr<ScsiDevice> Open(const std::string& deviceName, std::uint32_t& lastError) override {
        // Open passes no attributes and OpenShared passes FILE_ATTRIBUTE_NORMAL; both ask for read
        // and write access, which sending pass-through commands to a drive requires.
        return OpenWith(deviceName, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, lastError);
    }

    std::unique_ptr<ScsiDevice> OpenShared(const std::string& deviceName, ShareMode share,
                                           std::uint32_t& lastError) override {
        switch (share) {
            case ShareMode::ReadWrite:
                return OpenWith(deviceName, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL, lastError);
            case ShareMode::ReadWriteDelete:
                return OpenWith(deviceName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_ATTRIBUTE_NORMAL, lastError);
        }
        // Reached only for a share mode outside the enumerators; `lastError` is left as it was.
        return nullptr;
    }

private:
    static std::unique_ptr<ScsiDevice> OpenWith(const std::string& deviceName, DWORD share, DWORD flags,
                                                std::uint32_t& lastError) {
        // The device name is used as given, such as \\.\E:, and OPEN_EXISTING never creates
        // anything.
        const HANDLE handle = CreateFileW(Widen(deviceName).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                          OPEN_EXISTING, flags, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            lastError = GetLastError();
            return nullptr;
        }
        return std::make_unique<Win32ScsiDevice>(handle);
    }
};

}  // namespace

// Builds the block on the system's own structure and copies it out byte for byte, so the bytes
// carry the buffer pointer and the padding Fill zeroed, as DeviceIoControl would see them.
PassThroughBlock BuildPassThroughBlock(const PassThroughRequest& request) {
    PassThroughWithSense block;
    Fill(request, block);
    PassThroughBlock bytes{};
    std::memcpy(bytes.data(), &block, bytes.size());
    return bytes;
}

// The reverse path: copies the bytes back into the structure and decodes them as after a real
// call; callSucceeded and systemError keep the result's defaults.
PassThroughResult ReadPassThroughBlock(const PassThroughBlock& bytes) {
    PassThroughWithSense block;
    std::memcpy(&block, bytes.data(), sizeof block);
    return Read(block);
}

}  // namespace os::win32

namespace os {

StorageSystem& SystemStorage() {
    // One storage object for the whole process, created on first use.
    static win32::Win32StorageSystem storage;
    return storage;
}

}  // namespace os
