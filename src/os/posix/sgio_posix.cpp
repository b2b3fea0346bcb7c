/*
 * Finds the optical drives described in sysfs, gives each a letter, and sends commands to them
 * with SG_IO. FindOpticalDrives merges sr block devices with the CD-ROM sg nodes, orders them by
 * SCSI address, and then assigns ports by host rank and letters from D on. SgioStorage keeps that
 * list in drives_: LogicalDriveRoots refreshes it, and Open fills it when it is empty. Open maps
 * "\\.\X:" to a listed drive and opens its node. SgioDevice passes each request through
 * BuildSgIoRequest, the ioctl and ReadSgIoResult, and errno values go through SystemErrorFor.
 */
#include "os/posix/sgio_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace os::posix {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kHostTimeOut = 0x03;    // DID_TIME_OUT
constexpr unsigned kDriverTimeOut = 0x06;  // DRIVER_TIMEOUT, in the low bits of driver_status
constexpr unsigned kDriverSenseBit = 0x08;  // DRIVER_SENSE: sense data came back, not a failure
constexpr std::uint32_t kErrorGeneralFailure = 31;
constexpr std::uint8_t kDeviceTypeCdRom = 5;

// "H:C:T:L", the name sysfs gives a SCSI device. The host number is kept whole: it is not the
// port the program shows (see FindOpticalDrives).
bool ParseAddress(const std::string& name, OpticalDrive& drive) {
    unsigned host = 0, channel = 0, target = 0, lun = 0;
    char tail = 0;
    // The trailing %c rejects extra text: "2:0:1:0" converts 4 fields, "2:0:1:0x" converts 5, and
    // anything shorter converts fewer, so both are refused.
    if (std::sscanf(name.c_str(), "%u:%u:%u:%u%c", &host, &channel, &target, &lun, &tail) != 4) return false;
    drive.host = host;
    // Channel, target and lun are cut to eight bits, while the host stays whole for ranking later.
    drive.address.pathId = static_cast<std::uint8_t>(channel);
    drive.address.targetId = static_cast<std::uint8_t>(target);
    drive.address.lun = static_cast<std::uint8_t>(lun);
    return true;
}

// The address of a class device (/sys/block/sr0, /sys/class/scsi_generic/sg1): its "device"
// link points at the SCSI device, named by its address.
bool AddressOf(const fs::path& classDevice, OpticalDrive& drive) {
    std::error_code error;
    const fs::path target = fs::read_symlink(classDevice / "device", error);
    if (error) return false;
    // A link ending in "2:0:1:0" gives host 2, channel 0, target 1 and lun 0.
    return ParseAddress(target.filename().string(), drive);
}

bool IsCdRom(const fs::path& classDevice) {
    std::ifstream type(classDevice / "device" / "type");
    int value = -1;
    // An unreadable or non-numeric type fails the extraction and counts as not a CD-ROM.
    return static_cast<bool>(type >> value) && value == kDeviceTypeCdRom;
}

std::vector<fs::path> Entries(const fs::path& directory, const std::string& prefix) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        // rfind at position 0 is a starts-with test. The name sort (sr10 before sr2) only makes
        // the scan repeatable, because drives are ordered by address later.
        if (it->path().filename().string().rfind(prefix, 0) == 0) entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The tuple compares the host first, then channel, target and lun; it serves both for spotting a
// second node of one drive and for ordering.
auto Key(const OpticalDrive& d) {
    return std::make_tuple(d.host, d.address.pathId, d.address.targetId, d.address.lun);
}

class SgioDevice final : public ScsiDevice {
public:
    SgioDevice(int descriptor, ScsiAddress address, bool usb)
        : descriptor_(descriptor), address_(address), usb_(usb) {}
    ~SgioDevice() override { ::close(descriptor_); }

    PassThroughResult PassThrough(const PassThroughRequest& request) override {
        SgIoRequest sg;
        BuildSgIoRequest(request, sg);
        // errno is taken right after a failed call, before anything else can change it.
        const bool ok = ::ioctl(descriptor_, SG_IO, &sg.header) == 0;
        return ReadSgIoResult(sg, ok, ok ? 0 : errno);
    }

    bool GetAddress(ScsiAddress& address, std::uint32_t& length) override {
        address = address_;
        // The address was fixed when the drive was opened, so this call cannot fail.
        length = 8;
        return true;
    }

    // A storage device descriptor of 40 bytes: version and size 40, device type 5, removable
    // media, and the bus type at byte 28 (7 USB, otherwise 2 ATAPI).
    bool QueryProperty(std::span<std::uint8_t, 40> block) override {
        // The block is zeroed first so every field not set below reads 0.
        std::fill(block.begin(), block.end(), 0);
        block[0] = 40;
        block[4] = 40;
        block[8] = kDeviceTypeCdRom;
        block[10] = 1;
        block[28] = usb_ ? 7 : 2;
        return true;
    }

private:
    int descriptor_;
    ScsiAddress address_;
    bool usb_;
};

class SgioStorage final : public StorageSystem {
public:
    SgioStorage(std::string sysfsRoot, std::string deviceRoot)
        : sysfsRoot_(std::move(sysfsRoot)), deviceRoot_(std::move(deviceRoot)) {}

    std::vector<std::string> LogicalDriveRoots() override {
        // Each call rescans sysfs and replaces the cache, so a pointer returned by Find is good
        // only until the next scan.
        drives_ = FindOpticalDrives(sysfsRoot_, deviceRoot_);
        std::vector<std::string> roots;
        for (const auto& drive : drives_) roots.push_back(drive.root);
        return roots;
    }

    DriveType GetDriveType(const std::string& root) override {
        // Only the first two characters are compared (see Find), so "E:" and "E:\" both name the
        // drive at E.
        return Find(root) != nullptr ? DriveType::CdRom : DriveType::NoRootDir;
    }

    std::unique_ptr<ScsiDevice> Open(const std::string& deviceName, std::uint32_t& lastError) override {
        // "\\.\E:" names the drive shown as "E:\".
        const std::string prefix = "\\\\.\\";
        // Exactly the prefix plus two characters: "\\.\E:" passes, while "\\.\E:\" or "\\.\CdRom0"
        // fail as not found.
        if (deviceName.size() != prefix.size() + 2 || deviceName.compare(0, prefix.size(), prefix) != 0) {
            lastError = SystemErrorFor(ENOENT);
            return nullptr;
        }
        // Open works before any LogicalDriveRoots call by scanning once; if a scan finds nothing,
        // each later Open scans again.
        if (drives_.empty()) drives_ = FindOpticalDrives(sysfsRoot_, deviceRoot_);
        // "\\.\E:" becomes "E:" plus a backslash, the root form Find compares.
        const OpticalDrive* drive = Find(deviceName.substr(prefix.size()) + "\\");
        if (drive == nullptr) {
            lastError = SystemErrorFor(ENOENT);
            return nullptr;
        }
        // Read-write comes first, because vendor commands need a node opened for writing. A
        // permission or read-only refusal retries read-only, so that commands the kernel lets
        // through without write access still work.
        int descriptor = ::open(drive->devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0 && (errno == EACCES || errno == EROFS))
            descriptor = ::open(drive->devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            // The errno of the last open tried is the one reported.
            lastError = SystemErrorFor(errno);
            return nullptr;
        }
        return std::make_unique<SgioDevice>(descriptor, drive->address, OnUsb(*drive));
    }

private:
    const OpticalDrive* Find(const std::string& root) const {
        for (const auto& drive : drives_) {
            if (drive.root.size() >= 2 && root.size() >= 2 && drive.root.compare(0, 2, root, 0, 2) == 0) return &drive;
        }
        return nullptr;
    }

    bool OnUsb(const OpticalDrive& drive) const {
        const std::string name = fs::path(drive.devicePath).filename().string();
        // sr nodes are looked up under the block folder and others under scsi_generic, the same
        // places FindOpticalDrives found them.
        const fs::path classDevice = name.rfind("sr", 0) == 0 ? fs::path(sysfsRoot_) / "block" / name
                                                              : fs::path(sysfsRoot_) / "class" / "scsi_generic" / name;
        std::error_code error;
        const fs::path real = fs::canonical(classDevice / "device", error);
        // canonical resolves the device link to its full sysfs path, and any "/usb" in it marks a
        // USB drive; a resolution error counts as not USB.
        return !error && real.string().find("/usb") != std::string::npos;
    }

    std::string sysfsRoot_;
    std::string deviceRoot_;
    std::vector<OpticalDrive> drives_;
};

}  // namespace

void BuildSgIoRequest(const PassThroughRequest& request, SgIoRequest& out) {
    // Resetting `out` keeps no field of an earlier request.
    out = SgIoRequest{};
    // The whole CDB is copied into the 16-byte array, but cmd_len below sends only its first 12
    // bytes.
    std::copy(request.cdb.begin(), request.cdb.end(), out.cdb.begin());
    sg_io_hdr_t& header = out.header;
    header.interface_id = 'S';
    // DataIn with length 0 or a null buffer becomes SG_DXFER_NONE with no length and no pointer.
    const bool data = request.direction != DataDirection::NoData && request.length != 0 && request.buffer != nullptr;
    if (!data) {
        header.dxfer_direction = SG_DXFER_NONE;
    } else if (request.direction == DataDirection::DataIn) {
        header.dxfer_direction = SG_DXFER_FROM_DEV;
    } else {
        header.dxfer_direction = SG_DXFER_TO_DEV;
    }
    header.dxfer_len = data ? request.length : 0;
    header.dxferp = data ? request.buffer : nullptr;
    header.cmd_len = kSgCdbLength;
    // cmdp and sbp point into `out`'s own arrays.
    header.cmdp = out.cdb.data();
    header.mx_sb_len = kSgSenseLength;
    header.sbp = out.sense.data();
    // The multiply is done in 64 bits: 5 seconds gives 5000 ms, and anything past UINT_MAX ms
    // (about 4294967 seconds) is clamped.
    const std::uint64_t milliseconds = std::uint64_t{request.timeoutSeconds} * 1000;
    header.timeout = static_cast<unsigned>(std::min<std::uint64_t>(milliseconds, UINT_MAX));
}

PassThroughResult ReadSgIoResult(const SgIoRequest& request, bool ioctlSucceeded, int error) {
    PassThroughResult result;
    const sg_io_hdr_t& header = request.header;
    if (!ioctlSucceeded) {
        // A failed ioctl leaves status, transfer count and sense at the result's defaults.
        result.systemError = SystemErrorFor(error);
        return result;
    }
    // The sense bit is cleared and the low four bits are kept: driver_status 0x08 (sense only)
    // gives 0, and 0x0E gives 0x06, a time-out.
    const unsigned driverFault = header.driver_status & ~kDriverSenseBit & 0x0F;
    if (header.host_status == kHostTimeOut || driverFault == kDriverTimeOut) {
        result.systemError = kErrorSemTimeout;
    } else if (header.host_status != 0 || driverFault != 0) {
        result.systemError = kErrorGeneralFailure;
    } else {
        result.callSucceeded = true;
    }
    // Status, count and sense are copied even when a host or driver fault set the error, so CHECK
    // CONDITION (2) still carries its sense bytes.
    result.scsiStatus = header.status;
    // resid counts the bytes not moved: dxfer_len 2048 with resid 48 gives 2000, and a negative
    // difference gives 0.
    const int moved = static_cast<int>(header.dxfer_len) - header.resid;
    result.transferred = moved > 0 ? static_cast<std::uint32_t>(moved) : 0;
    // sb_len_wr is capped at 18, which keeps the copy inside both sense arrays.
    const std::size_t senseBytes = std::min<std::size_t>(header.sb_len_wr, kSgSenseLength);
    std::copy_n(request.sense.begin(), senseBytes, result.sense.begin());
    return result;
}

std::uint32_t SystemErrorFor(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return kErrorFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kErrorAccessDenied;
        case ETIMEDOUT: return kErrorSemTimeout;
        default: return kErrorGeneralFailure;
    }
}

std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysfsRoot, const std::string& deviceRoot) {
    std::vector<OpticalDrive> drives;
    const fs::path sysfs(sysfsRoot);
    // Block nodes are taken first and without a type check, so a drive reachable both ways keeps
    // its sr path.
    for (const auto& block : Entries(sysfs / "block", "sr")) {
        OpticalDrive drive;
        if (!AddressOf(block, drive)) continue;
        drive.devicePath = (fs::path(deviceRoot) / block.filename()).string();
        drives.push_back(drive);
    }
    for (const auto& generic : Entries(sysfs / "class" / "scsi_generic", "sg")) {
        OpticalDrive drive;
        if (!AddressOf(generic, drive) || !IsCdRom(generic)) continue;
        // A generic node is skipped when its full address, host included, matches a drive already
        // listed.
        const bool known = std::any_of(drives.begin(), drives.end(),
                                       [&](const OpticalDrive& other) { return Key(other) == Key(drive); });
        if (known) continue;
        drive.devicePath = (fs::path(deviceRoot) / generic.filename()).string();
        drives.push_back(drive);
    }
    std::stable_sort(drives.begin(), drives.end(),
                     [](const OpticalDrive& a, const OpticalDrive& b) { return Key(a) < Key(b); });
    constexpr std::size_t kLetters = 'Z' - 'D' + 1;
    // D through Z is 23 letters; drives past the 23rd are dropped before ports and letters are
    // given.
    if (drives.size() > kLetters) drives.resize(kLetters);
    // Linux numbers SCSI hosts without bound (every AHCI port and USB device adds one), while the
    // drive table packs the port into four bits of its sort key. The port shown is the rank of the
    // drive's host among the optical drives' hosts: small, stable for the run, in host order.
    std::uint8_t port = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        // Drives on hosts 0, 0, 3 and 7 get ports 0, 0, 1 and 2; with at most 23 drives the rank
        // stays below 23.
        if (i > 0 && drives[i].host != drives[i - 1].host) ++port;
        drives[i].address.portNumber = port;
    }
    char letter = 'D';
    // The first drive in address order gets D:\, the next E:\, and so on.
    for (auto& drive : drives) drive.root = std::string(1, letter++) + ":\\";
    return drives;
}

std::unique_ptr<StorageSystem> MakeSgioStorage(std::string sysfsRoot, std::string deviceRoot) {
    return std::make_unique<SgioStorage>(std::move(sysfsRoot), std::move(deviceRoot));
}

}  // namespace os::posix

namespace os {

StorageSystem& SystemStorage() {
    // Built on first use and shared for the rest of the process, over the live /sys and /dev
    // roots.
    static const std::unique_ptr<StorageSystem> storage = posix::MakeSgioStorage("/sys", "/dev");
    return *storage;
}

}  // namespace os
