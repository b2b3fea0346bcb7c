#pragma once
// The storage stack as the drive object sees it: the CD-ROM roots of the machine, opening one
// by its device name, and sending a 12-byte command with a data phase through the SCSI
// pass-through of the system. The Win32 implementation builds SCSI_PASS_THROUGH_DIRECT and
// SCSI_ADDRESS; the SG_IO one builds sg_io_hdr; the simulator decodes the values directly.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace os {

enum class DataDirection : std::uint8_t { DataOut = 0, DataIn = 1, NoData = 2 };

// The system's error codes that the program tells apart.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSemTimeout = 121;  // the pass-through request timed out

struct ScsiAddress {
    std::uint8_t portNumber = 0;
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
};

struct PassThroughRequest {
    std::array<std::uint8_t, 12> cdb{};
    DataDirection direction = DataDirection::NoData;
    std::uint8_t* buffer = nullptr;  // none for NoData or length 0
    std::uint32_t length = 0;
    std::uint32_t timeoutSeconds = 0;
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
};

struct PassThroughResult {
    bool callSucceeded = false;      // the system accepted and completed the request
    std::uint32_t systemError = 0;   // the system's error code when it did not (kErrorSemTimeout: time-out)
    std::uint8_t scsiStatus = 0;     // 0 GOOD, 2 CHECK CONDITION, ...
    std::uint32_t transferred = 0;   // data bytes the system reports as moved
    std::array<std::uint8_t, 32> sense{};  // fixed-format sense data (18 bytes asked for)
};

// One open drive handle ("\\.\E:").
class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;

    // Sends one command and waits for it; never throws.
    virtual PassThroughResult PassThrough(const PassThroughRequest& request) = 0;

    // IOCTL_SCSI_GET_ADDRESS. False when the call fails; otherwise `length` is the structure's
    // Length field (0 means the system gave no address) and `address` the rest.
    virtual bool GetAddress(ScsiAddress& address, std::uint32_t& length) = 0;

    // IOCTL_STORAGE_QUERY_PROPERTY with a 40-byte block as input and output.
    virtual bool QueryProperty(std::span<std::uint8_t, 40> block) = 0;
};

enum class DriveType : std::uint8_t { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };

// Sharing asked for when a drive is opened: the drive scan and the property query let others
// read and write; selecting a drive for commands also lets them delete.
enum class ShareMode : std::uint8_t { ReadWrite, ReadWriteDelete };

class StorageSystem {
public:
    virtual ~StorageSystem() = default;

    // The root strings of all logical drives in the system's order ("C:\", "D:\", ...).
    virtual std::vector<std::string> LogicalDriveRoots() = 0;

    virtual DriveType GetDriveType(const std::string& root) = 0;

    // Opens a device by name ("\\.\E:") for reading and writing. Null on failure, with the
    // system's error code in `lastError`.
    virtual std::unique_ptr<ScsiDevice> Open(const std::string& deviceName, std::uint32_t& lastError) = 0;

    // Opens with the sharing given. Systems where sharing means nothing open as Open does.
    virtual std::unique_ptr<ScsiDevice> OpenShared(const std::string& deviceName, ShareMode share,
                                                   std::uint32_t& lastError) {
        (void)share;
        return Open(deviceName, lastError);
    }
};

// The storage stack of the running system: SCSI pass-through on Windows, SG_IO on Linux.
StorageSystem& SystemStorage();

}  // namespace os
