#pragma once
// The storage stack of Linux: the optical drives of the system (/dev/sr* and the SCSI generic
// nodes /dev/sg* of CD-ROM devices), their host/channel/target/lun as the address, and commands
// sent with the SG_IO request. The drive object knows drives by their root ("E:\"), so every
// optical drive is shown under a letter of its own, from D on, in the order found.

#include <scsi/sg.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/scsi_transport.h"

namespace os::posix {

inline constexpr std::uint8_t kSgSenseLength = 18;  // sense bytes asked for, as on Windows
inline constexpr std::uint8_t kSgCdbLength = 12;

// An SG_IO request with the CDB and sense storage it points to; it must stay where it is built.
struct SgIoRequest {
    sg_io_hdr_t header{};
    std::array<std::uint8_t, 16> cdb{};
    std::array<std::uint8_t, 32> sense{};
};

// Fills `out` for `request`: interface 'S', the direction (none for NoData or length 0), the
// data buffer and length, the 12-byte CDB, 18 sense bytes and the time-out in milliseconds.
void BuildSgIoRequest(const PassThroughRequest& request, SgIoRequest& out);

// The outcome of a completed SG_IO call. `ioctlSucceeded` and `error` (errno) describe the call
// itself. A host or driver failure makes the call fail like a refused request on Windows; a
// time-out of either kind reports kErrorSemTimeout; CHECK CONDITION is a completed call with
// SCSI status 2 and its sense bytes.
PassThroughResult ReadSgIoResult(const SgIoRequest& request, bool ioctlSucceeded, int error);

// The Windows error code the program expects for an errno value (2 not found, 5 access denied,
// 121 time-out, otherwise 31, a general failure).
std::uint32_t SystemErrorFor(int error);

struct OpticalDrive {
    std::string devicePath;  // /dev/sr0, or /dev/sg3 for a CD-ROM without a block node
    unsigned host = 0;       // the SCSI host number as Linux gives it
    ScsiAddress address;     // port (the host's rank, see below), channel, target, lun
    std::string root;        // the letter root it is shown under ("D:\")
};

// The optical drives described under `sysfsRoot` (normally /sys): every block device srN, then
// every SCSI generic device of type 5 whose address no srN has, each with its node under
// `deviceRoot`. Ordered by host, channel, target and lun; letters are given in that order. The
// port number of a drive is the rank of its host among the hosts of the drives found (0 for the
// lowest), so that host numbers of any size give small ports that keep their order.
std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysfsRoot, const std::string& deviceRoot);

// A storage system over the drives found under the two roots.
std::unique_ptr<StorageSystem> MakeSgioStorage(std::string sysfsRoot, std::string deviceRoot);

}  // namespace os::posix
