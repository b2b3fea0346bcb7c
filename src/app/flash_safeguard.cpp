/*
 * Guards a write: before any drive is flashed it can back up each target's whole flash and, for a
 * restore, check the single target and ask for confirmation. Approve walks the chosen devices in
 * order. A backup reads the flash twice beside the window, compares the reads, hashes the image,
 * finds a free file name and saves the image and its description. Any refusal logs a code, sets
 * the edition's failure exit code, shows an error box and stops the walk, so no drive is written.
 */
#include "app/flash_safeguard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/drive_work.h"
#include "app/restore_image.h"
#include "cipher/sha256.h"
#include "os/local_time.h"

namespace app {
namespace {

using drives::BackupOutcome;
using drives::BackupResult;

std::string Trimmed(const char* text, std::size_t width) {
    // strnlen bounds the read because these fields need not end with a NUL; spaces are then cut
    // from both ends.
    std::string value(text, strnlen(text, width));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
}

std::string Identity(const atapi::DriveInfo& drive) {
    return Trimmed(drive.vendor, 8) + " " + Trimmed(drive.product, 16) + " " + Trimmed(drive.revision, 4);
}

// Where two reads of the flash part: the first differing address, or the lengths.
std::string Difference(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second) {
    if (first.size() != second.size())
        return "the reads gave " + std::to_string(first.size()) + " and " + std::to_string(second.size()) + " bytes";
    // Called only with reads of equal size that differ, so `at` points at a real difference;
    // offset 4096 prints as "0x001000".
    const auto [at, ignored] = std::mismatch(first.begin(), first.end(), second.begin());
    char text[32];
    std::snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(at - first.begin()));
    return std::string("the reads differ at ") + text;
}

}  // namespace

bool FlashSafeguard::Approve(const std::vector<atapi::AtapiDevice*>& devices) {
    const common::FlashOptions& options = context_.Options();
    const bool restore = options.RestoreFile.has_value();
    // With neither a restore nor a backup requested, the write is approved at once.
    if (!restore && !options.BackupBeforeWrite) return true;

    // Both zero drives and two or more drives are refused.
    if (restore && devices.size() != 1)
        return Refuse("RS:E=2", "A backup is restored to one drive at a time; " + std::to_string(devices.size()) +
                                    " drives were chosen. Choose the drive the backup came from.");
    for (atapi::AtapiDevice* device : devices) {
        const atapi::DriveInfo* drive = backend_.UpdateTarget(device);
        // Devices without an update target are neither checked nor backed up.
        if (drive == nullptr) continue;
        // The restore target is checked before any backup, so a wrong drive is never read for one.
        if (restore && !CheckRestoreTarget(device, *drive)) return false;
        if (options.BackupBeforeWrite) {
            BackupResult backup = MakeBackup(device, *drive);
            const bool saved = backup.outcome == BackupOutcome::Saved;
            // Failed backups are recorded in the run and the report too, before the refusal.
            context_.Backups().push_back(backup);
            context_.Report().SetBackup(backend_, drive,
                                        {.file = backup.path, .sha256 = backup.sha256,
                                         .outcome = saved ? "saved" : backup.failure});
            if (!saved) {
                // The logged number is the outcome's distance from Saved in BackupOutcome, so
                // reordering that enum changes the logged codes.
                const int code = static_cast<int>(backup.outcome) - static_cast<int>(BackupOutcome::Saved);
                return Refuse("BK:E=" + std::to_string(code) + " " + backup.failure,
                              "No backup of the firmware of " + Identity(*drive) + " could be made: " + backup.failure +
                                  ". The drive has not been written.");
            }
            context_.LogLine("BK=1 " + backup.path + " SIZE=" + std::to_string(backup.size) + " SHA256=" + backup.sha256);
        }
        // The user is asked only after this drive's backup, if any, has been saved.
        if (restore && !ConfirmRestore(*drive)) return false;
    }
    return true;
}

bool FlashSafeguard::ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure) {
    bool read = false;
    // The read runs on its own thread while the window keeps handling its messages; this returns
    // once the read has ended.
    RunBesideWindow(context_.Env().clock, owner_.GetBackend(),
                    [&] { read = backend_.ReadWholeFlash(device, flash, failure); });
    return read;
}

// The drive must be of the backup's vendor and product, with a flash of the backup's size.
bool FlashSafeguard::CheckRestoreTarget(atapi::AtapiDevice* device, const atapi::DriveInfo& drive) {
    const common::FlashOptions& options = context_.Options();
    const std::string backupDrive = options.RestoreVendor + " " + options.RestoreProduct;
    if (Trimmed(drive.vendor, 8) != options.RestoreVendor || Trimmed(drive.product, 16) != options.RestoreProduct)
        return Refuse("RS:E=2 " + Identity(drive),
                      "The backup was made of a " + backupDrive + "; the drive is a " + Identity(drive) +
                          ". The drive has not been written.");
    std::vector<std::uint8_t> flash;
    std::string failure;
    // The whole flash is read here only to learn its size.
    if (!ReadWholeFlash(device, flash, failure))
        return Refuse("RS:E=3 " + failure, "The size of the drive's flash cannot be read: " + failure +
                                               ". The drive has not been written.");
    if (flash.size() != options.RestoreSize)
        return Refuse("RS:E=2 SIZE=" + std::to_string(flash.size()),
                      "The backup holds " + std::to_string(options.RestoreSize) + " bytes of flash; the drive has " +
                          std::to_string(flash.size()) + ". The drive has not been written.");
    return true;
}

// Its own box: a silent run does not ask.
bool FlashSafeguard::ConfirmRestore(const atapi::DriveInfo& drive) {
    const std::string text = "The firmware backup " + *context_.Options().RestoreFile + " will be written back to " +
                             Identity(drive) + ", replacing its whole flash. Do not turn the computer off until it is done.";
    const ui::MessageResult answer = context_.Messages().Show(
        Gate::Silence, {.text = text, .caption = "Restore", .buttons = ui::MessageButtons::OkCancel,
                        .icon = ui::MessageIcon::Question, .topmost = true, .owner = &owner_});
    // Only Cancel or No stop the run; any other result lets the restore go on.
    if (answer == ui::MessageResult::Cancel || answer == ui::MessageResult::No) {
        context_.LogLine("RS:CFM=0");
        context_.Terminate();
        return false;
    }
    return true;
}

BackupResult FlashSafeguard::MakeBackup(atapi::AtapiDevice* device, const atapi::DriveInfo& drive) {
    BackupResult backup{.vendor = Trimmed(drive.vendor, 8),
                        .product = Trimmed(drive.product, 16),
                        .revision = Trimmed(drive.revision, 4),
                        .backend = backend_.Traits().name};
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    // The second read runs only after the first succeeds; the failure text comes from whichever
    // read failed.
    if (!ReadWholeFlash(device, first, backup.failure) ||
        !ReadWholeFlash(device, second, backup.failure)) {
        backup.outcome = BackupOutcome::Unreadable;
        return backup;
    }
    // Reads that differ leave no file written.
    if (first != second) {
        backup.outcome = BackupOutcome::ReadsDiffer;
        backup.failure = "two reads of the flash differ (" + Difference(first, second) + ")";
        return backup;
    }
    backup.size = static_cast<std::uint32_t>(first.size());
    backup.sha256 = cipher::Sha256::HexDigest(first);
    backup.path = FreeName(drive);
    // The path is set before saving, so the failure texts can name it.
    backup.outcome = Save(backup, first) ? BackupOutcome::Saved : BackupOutcome::NotWritten;
    return backup;
}

// The backup and its description, each through the writer that refuses links and second names.
bool FlashSafeguard::Save(BackupResult& backup, const std::vector<std::uint8_t>& flash) {
    os::Files& files = context_.Env().files;
    os::WriteRefusal why = os::WriteRefusal::None;
    const std::string descriptionPath = drives::DescriptionPathOf(backup.path);
    // The image is written first; a failed description still makes the backup count as not
    // written.
    if (!files.WriteAll(backup.path, flash, why)) {
        backup.failure = backup.path + " " + os::WriteRefusalText(why);
        return false;
    }
    const std::string text = drives::DescribeBackup(backup);
    if (!files.WriteAll(descriptionPath, std::vector<std::uint8_t>(text.begin(), text.end()), why)) {
        backup.failure = descriptionPath + " " + os::WriteRefusalText(why);
        return false;
    }
    return true;
}

// Drives of one model backed up within the same second get "-2", "-3", ... before ".bin".
std::string FlashSafeguard::FreeName(const atapi::DriveInfo& drive) {
    const auto& stampSource = context_.Env().fileStamp;
    // The environment's stamp source is used when one is set, else the local time.
    const std::string stamp = stampSource ? stampSource() : os::LocalFileStamp();
    const std::string name = drives::BackupFileName(drive.vendor, std::string_view(drive.product, strnlen(drive.product, 16)),
                                                    std::string_view(drive.revision, strnlen(drive.revision, 4)), stamp);
    os::Files& files = context_.Env().files;
    std::string path = name;
    // If "X.bin" or its description exists, "X-2.bin" is tried, then "X-3.bin"; the last four
    // characters of the name are replaced.
    for (int n = 2; files.Exists(path) || files.Exists(drives::DescriptionPathOf(path)); ++n)
        path = name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".bin";
    return path;
}

bool FlashSafeguard::Refuse(const std::string& code, const std::string& text) {
    context_.LogLine(code);
    // Every refusal sets the same exit code for the edition, whatever its cause.
    context_.ExitCode() = BackupFailureCode(context_.Edition());
    // Codes starting "RS" come from the restore path and get the "Restore" caption.
    const std::string caption = code.starts_with("RS") ? "Restore" : "Firmware backup";
    context_.Messages().Show(Gate::Always, {.text = text, .caption = caption, .buttons = ui::MessageButtons::Ok,
                                            .icon = ui::MessageIcon::Error, .topmost = true, .owner = &owner_});
    return false;
}

}  // namespace app
