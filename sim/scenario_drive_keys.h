#pragma once
// The keys of a scenario's [drive X] section, each read into the drive's configuration.

#include <string>
#include <vector>

#include "os/scsi_transport.h"
#include "sim/drive_config.h"
#include "sim/sim_storage.h"

namespace sim {

struct DriveSection {
    DriveConfig config;
    AddressQuery query = AddressQuery::Answers;
    os::ScsiAddress address;
    bool addressGiven = false;
    bool rangesGiven = false;
    std::string flashFile;       // as written
    std::string baseDirectory;   // of the scenario file, for relative paths
};

// Applies one key. False when the key is unknown (`unknown` set) or its value is malformed
// (`why` says how).
bool ApplyDriveKey(const std::string& key, const std::string& value, DriveSection& section, bool& unknown,
                   std::string& why);

// Whether a key may appear more than once in a section.
bool DriveKeyRepeats(const std::string& key);

// Checks the section as a whole and loads the flash file. False with `why` when something does
// not fit (the flash file cannot be read or is larger than the flash, say).
bool FinishDriveSection(DriveSection& section, std::string& why);

// Reads a file of the real file system; a relative path is taken from `baseDirectory`.
// The largest host file a scenario reads (an image, a flash, the scenario itself).
inline constexpr std::uint64_t kHostFileLimit = 64 * 1024 * 1024;

// Reads a regular file of at most `limit` bytes; anything else (a device such as /dev/zero, a
// folder, a pipe, a larger file) is refused, so a scenario cannot exhaust the memory. On a
// refusal `why` (when given) receives the reason: the system's ("No such file or directory"),
// or what the file is instead.
bool ReadHostFile(const std::string& path, const std::string& baseDirectory, std::vector<std::uint8_t>& out,
                  std::uint64_t limit = kHostFileLimit, std::string* why = nullptr);

}  // namespace sim
