#pragma once
// Everything that describes one simulated drive before it is switched on: its identity, its
// flash, what its extended inquiry announces, its tray and disc, the download families its
// firmware speaks, its timing and the faults it injects. A scenario file fills it (scenario.h);
// tests may fill it directly.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/drive_constants.h"
#include "sim/scsi_command.h"

namespace sim {

enum class LoadingMechanism : std::uint8_t { Tray, Slot };

// Structured drives answer the version-scheme probe (READ BUFFER mode 1, buffer 1) at any time;
// plain ones only once something has been staged since they were switched on.
enum class RevisionScheme : std::uint8_t { Structured, Plain };

// The bus type of the storage-property descriptor (STORAGE_BUS_TYPE values).
enum class BusType : std::uint8_t { Scsi = 1, Atapi = 2, Ata = 3, Usb = 7, Sata = 11 };

// Background format status as READ DISC INFORMATION reports it (byte 7, bits 0..1).
enum class BackgroundFormat : std::uint8_t { None = 0, Stopped = 1, Running = 2, Completed = 3 };

// The download protocols a drive's firmware accepts, as bits of DriveConfig::families.
enum DownloadFamily : std::uint32_t {
    kFamilyWriteBuffer = 1u << 0,  // WRITE BUFFER mode 5 staging and commit
    kFamilyChecked = 1u << 1,      // F2 01/03/04
    kFamilyTagged = 1u << 2,       // FD F1 + FA
    kFamilyFixedTag = 1u << 3,     // CB/CC with a fixed mode tag
    kFamilyImageTag = 1u << 4,     // CB/CC with the tag from the image
    kFamilyModelTag = 1u << 5,     // F0 + FA
    kAllFamilies = (1u << 6) - 1,
};

// One range record of the extended inquiry: addresses whose flash contents may differ from the
// image after an update (kind 0: the boot area).
struct RangeRecord {
    std::uint8_t kind = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// "The n-th command whose CDB begins with these bytes" (counted from 1), for a run of them.
struct CommandFault {
    std::vector<std::uint8_t> prefix;
    std::uint32_t first = 1;
    std::uint32_t last = 1;
};

struct DriveFaults {
    std::vector<CommandFault> failCommands;     // answered CHECK CONDITION with `failSense`
    std::vector<CommandFault> timeoutCommands;  // the pass-through call times out
    std::vector<CommandFault> vanishCommands;   // the drive leaves the bus instead of answering
    std::vector<CommandFault> lieCommands;      // answered GOOD without being carried out
    std::vector<CommandFault> partialCommands;  // only the first half of the data arrives (the rest as zeros)
    std::vector<CommandFault> flipCommands;     // the data arrives with one bit flipped
    std::vector<CommandFault> shortCommands;    // only the first half of the reply reaches the host
    Sense failSense = sense::kInternalFailure;
    std::uint32_t corruptReadbacks = 0;  // READ BUFFER of staged data: this many come back altered
    bool corruptReadbacksAlways = false;
    std::uint32_t corruptFlashReads = 0;  // flash reads (DF 83, READ BUFFER buffer F0h) likewise
    bool corruptFlashReadsAlways = false;
    // A marginal cell: every other flash read that covers this address gets one bit of it flipped.
    std::optional<std::uint32_t> unsteadyFlashAddress;
    bool refuseCommit = false;
    bool lieCommit = false;            // a commit is acknowledged and restarts the drive, but programs nothing
    std::optional<std::array<std::uint8_t, 4>> reportedFlashId;  // answered instead of the chip's id
    bool dropAfterCommit = false;      // the drive leaves the bus after a good commit
    bool unitAttentionForever = false;
    bool discLocked = false;           // another program holds the medium: it never ejects
    bool formatNeverStops = false;     // CLOSE TRACK is accepted but the background format goes on
    std::uint32_t openError = 0;       // opening the drive fails with this system error (0: it opens)
};

struct DriveConfig {
    // Identity of the firmware in the flash (standard INQUIRY). With identityFromFlash the
    // identity is found in the initial flash contents instead, as after an update.
    std::string vendor = "ZERFIN";
    std::string product = "DVD-RW ZR-2000";
    std::string revision = "ZR15";
    std::string extendedRevision = "ZR15-S1";  // F3 answer, 7 characters
    std::string vendorSpecific;                // INQUIRY bytes 36..51
    std::string oemTag;                        // INQUIRY bytes 84..87
    bool identityFromFlash = false;
    BusType bus = BusType::Atapi;

    // Flash: its size, the fill of unwritten bytes and contents placed from address 0.
    std::uint32_t flashSize = 2 * 1024 * 1024;
    std::uint8_t flashFill = 0xFF;
    std::vector<std::uint8_t> flashContents;
    std::array<std::uint8_t, 4> flashId = {0xC2, 0xE4, 0x00, 0x0E};  // a chip the synthetic profile set carries
    std::uint32_t bootAreaSize = 0x8000;  // programmed by a commit only with control 0xA0

    // Extended inquiry (INQUIRY of 240 bytes with control 0x40).
    bool extendedInquiry = true;
    std::string formatTag = "KALDORIT";
    std::optional<std::uint16_t> extendedLength;  // unset: 26 + 8 N, which covers the key
    std::uint8_t bankModulus = 8;
    std::uint8_t transferFlags = 0x00;
    std::uint8_t encryption = 0x00;
    std::vector<RangeRecord> ranges = {{0, 0x000000, 0x007FFF}};
    std::string bootVersion = "B100";
    std::array<std::uint8_t, 12> keyTail = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0xB6, 0x1D, 0x70, 0xC9, 0x25, 0x8F};

    RevisionScheme revisionScheme = RevisionScheme::Structured;
    bool bufferF0 = true;  // READ BUFFER mode 1 buffer F0h reads the flash
    // Buffer F0h takes reads of more than one 128-byte block; without, a longer read answers
    // ILLEGAL REQUEST / INVALID FIELD IN CDB.
    bool longFlashReads = true;

    // Tray, disc and capabilities.
    LoadingMechanism loader = LoadingMechanism::Tray;
    std::vector<std::uint16_t> profiles = {0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x14, 0x1A, 0x1B};
    std::uint16_t discProfile = 0x10;
    bool discPresent = false;
    bool trayOpen = false;
    bool takeDiscOnEject = false;  // the user takes the disc out whenever the tray opens
    std::uint8_t readCapabilities = 0x3B;   // MODE SENSE page 2Ah byte 2
    std::uint8_t writeCapabilities = 0x37;  // page 2Ah byte 3
    BackgroundFormat backgroundFormat = BackgroundFormat::None;

    // Registers and vendor data.
    std::uint8_t strap = 1;  // the board strap bit the register at 0x4814 shows while 0x4816 bit 0 is set
    std::array<std::uint16_t, 6> infoWords = drive_constants::kDefaultInfoWords;

    // Download families and their guard values.
    std::uint32_t families = kAllFamilies;
    std::string taggedUnlockTag{drive_constants::kTaggedUnlockTag};
    std::string fixedModeTag{drive_constants::kFixedModeTags[drive_constants::kDefaultFixedModeTagIndex]};
    std::string imageModeTag{drive_constants::kDefaultImageModeTag};
    std::string modelTag{drive_constants::kModelTag};
    std::array<std::uint8_t, 2> closingGuard = drive_constants::kClosingGuardBytes;

    // Timing on the injected clock.
    double latencySeconds = 0.001;  // every command
    double commitSeconds = 0.0;     // extra time of a commit or a completed download
    double rebootSeconds = 2.0;     // not ready after a reboot
    double spinUpSeconds = 1.0;     // not ready after a disc was loaded
    bool unitAttentionAtStart = false;

    DriveFaults faults;
};

}  // namespace sim
