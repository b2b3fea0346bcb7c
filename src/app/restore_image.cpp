/*
 * Validates a restore backup and loads it at start-up. It reads and parses the description, then
 * reads the image and checks its size, SHA-256 and fit. Only then does it copy the image into slot
 * 1 of the block and set the options that force the write. Every failure goes through Refuse,
 * which logs, sets the failure exit code, shows a box over owner, asks the run to end and returns
 * false.
 */
#include "app/restore_image.h"

#include <algorithm>

#include "app/command_line.h"
#include "cipher/sha256.h"
#include "common/config_decoder.h"
#include "drives/flash_backup_record.h"

namespace app {
namespace {

// Always returns false, so a caller can write return Refuse(...).
bool Refuse(RunContext& context, ui::Form& owner, const std::string& reason) {
    context.LogLine("RS:E=1 " + reason);
    context.ExitCode() = BackupFailureCode(context.Edition());
    // Gate::Always shows the box even in runs that silence messages.
    context.Messages().Show(Gate::Always, {.text = "The firmware backup cannot be restored: " + reason,
                                           .caption = "Restore",
                                           .buttons = ui::MessageButtons::Ok,
                                           .icon = ui::MessageIcon::Error,
                                           .topmost = true,
                                           .owner = &owner});
    context.Terminate();
    return false;
}

bool ReadWhole(os::Files& files, const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::uint64_t size = 0;
    // Capping at four image areas makes a far larger file fail here as unreadable. A file up to
    // that cap is read, so a later check can name it as too large. The description file gets the
    // same cap.
    if (!files.Exists(path) || !files.Size(path, size) || size > common::kImageAreaSize * 4) return false;
    // A short read fails, so the bytes must be exactly the file's size.
    return files.ReadAt(path, 0, static_cast<std::size_t>(size), bytes) && bytes.size() == size;
}

}  // namespace

std::int32_t BackupFailureCode(const common::Edition& edition) {
    // E.g. an edition with kKeepExitCode as its failure code gets kNotDone.
    return edition.failureCode != common::kKeepExitCode ? edition.failureCode : common::exit_code::kNotDone;
}

bool LoadRestoreImage(RunContext& context, common::ConfigBlock& block, ui::Form& owner) {
    common::FlashOptions& options = context.Options();
    // Without /RESTORE the run goes on; /RESTORE followed by an empty path is refused.
    if (!options.RestoreFile) return true;
    const std::string& path = *options.RestoreFile;
    if (path.empty()) return Refuse(context, owner, "no backup file follows /RESTORE.");
    os::Files& files = context.Env().files;

    const std::string descriptionPath = drives::DescriptionPathOf(path);
    std::vector<std::uint8_t> text;
    if (!ReadWhole(files, descriptionPath, text))
        return Refuse(context, owner, "its description " + descriptionPath + " cannot be read.");
    const std::optional<drives::BackupResult> backup =
        drives::ParseBackupDescription(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!backup) return Refuse(context, owner, descriptionPath + " is not the description of a backup made by this program.");

    std::vector<std::uint8_t> image;
    if (!ReadWhole(files, path, image)) return Refuse(context, owner, path + " cannot be read.");
    if (image.size() != backup->size)
        return Refuse(context, owner, path + " holds " + std::to_string(image.size()) + " bytes; its description says " +
                                          std::to_string(backup->size) + ".");
    // The size is checked before the digest, so a truncated file is reported by its byte count.
    if (cipher::Sha256::HexDigest(image) != backup->sha256)
        return Refuse(context, owner, path + " does not have the SHA-256 its description gives: it has been changed.");
    // Fit is checked after integrity, so a genuine but oversized backup is named as too large
    // rather than as changed.
    if (image.size() > common::kImageAreaSize)
        return Refuse(context, owner, path + " is larger than the program's 4 MiB image area.");

    // Slot 1 at the start of the image area, as an external image.
    std::copy(image.begin(), image.end(), block.ImageArea.begin());
    // Slot 1 starts at offset 0 and spans exactly the image.
    common::SetNumberEntry(block.ImageStarts[0], 0);
    common::SetNumberEntry(block.ImageSizes[0], static_cast<std::uint32_t>(image.size()));
    options.ImageCount = 1;
    options.ExternalImage = true;
    // CommandLine works on the block and options just set, as it does for an external image.
    CommandLine commandLine(block, options, files);
    commandLine.ScanImageRevision(image.size());
    commandLine.ResetRevisionRules();

    // Whatever revision the drive has now, and the boot area with the rest.
    options.RefuseSameVersion = false;
    options.ForceFlash = true;
    options.WriteBootCode = true;
    options.WriteBootCodeDefault = true;
    // The backup's vendor, product and size are kept for the check before the write.
    options.RestoreVendor = backup->vendor;
    options.RestoreProduct = backup->product;
    options.RestoreSize = backup->size;
    context.LogLine("RS=1 " + path);
    return true;
}

}  // namespace app
