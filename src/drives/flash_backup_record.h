#pragma once
// A firmware backup as it lies beside the run log: the drive's whole flash in
// "<vendor>_<product>_<revision>_<date>-<time>.bin", and a small text file of the same name
// ending in ".txt" that says what it is (the drive's identity, the size, the SHA-256 of the bytes
// and the back-end that read them). A restore reads the description back and checks the drive
// and the bytes against it before anything is written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drives {

// How a backup ended; the report and the run log read it.
enum class BackupOutcome : std::uint8_t {
    NotAsked,      // no backup was asked for
    Saved,         // read twice alike and written with its description
    Unreadable,    // the back-end could not read the whole flash
    ReadsDiffer,   // the two reads of the flash were not the same
    NotWritten,    // the files could not be written
};

// A backup's description, and what the run knows of a backup it made.
struct BackupResult {
    BackupOutcome outcome = BackupOutcome::NotAsked;
    std::string path;          // the ".bin" file, relative to the run log's folder
    std::string vendor;        // the drive's identity, trimmed
    std::string product;
    std::string revision;
    std::uint32_t size = 0;    // bytes of flash
    std::string sha256;        // 64 lower-case hexadecimal digits
    std::string backend;       // the back-end that read it ("storage stack", ...)
    std::string failure;       // why it was not saved; empty when it was
};

// The text an outcome has in the run log and in messages.
const char* BackupOutcomeText(BackupOutcome outcome);

// The file name of a backup: each part trimmed, every character but letters, digits, '.', '-'
// and '_' made '_' (so no part can name a folder or a device), empty parts "unknown".
std::string BackupFileName(std::string_view vendor, std::string_view product, std::string_view revision,
                           std::string_view stamp);

// The description file that goes with a backup file ("x.bin" -> "x.txt"; any other name gains ".txt").
std::string DescriptionPathOf(const std::string& backupPath);

// The description's text: one "key: value" line each for the format, vendor, product, revision,
// size, sha256 and backend.
std::string DescribeBackup(const BackupResult& backup);

// Reads a description; nothing when its first line is not the format's, or a field is missing or
// malformed. The path and outcome are left empty.
std::optional<BackupResult> ParseBackupDescription(std::string_view text);

}  // namespace drives
