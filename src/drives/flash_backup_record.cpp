/*
 * Names, writes and reads back the description of a firmware backup. File names are built from
 * parts that are trimmed and reduced to safe characters. DescribeBackup writes the format line
 * followed by key-value lines. ParseBackupDescription accepts text only when that format line
 * comes first and the size, vendor, product and digest are present and well formed.
 */
#include "drives/flash_backup_record.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace drives {
namespace {

constexpr std::string_view kFormatLine = "zerfin firmware backup 1";
// A description claiming more than 64 MiB of flash is rejected.
constexpr std::uint32_t kLargestFlash = 64u * 1024 * 1024;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string SafePart(std::string_view part) {
    part = Trim(part);
    if (part.empty()) return "unknown";
    std::string safe;
    for (char c : part) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
        // Bytes at 0x80 or above become '_' even when isalnum accepts them in the current locale.
        safe.push_back(kept && static_cast<unsigned char>(c) < 0x80 ? c : '_');
    }
    // A part of dots alone would read as a folder reference.
    if (std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.'; })) std::replace(safe.begin(), safe.end(), '.', '_');
    return safe;
}

bool IsHexDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

const char* BackupOutcomeText(BackupOutcome outcome) {
    switch (outcome) {
        case BackupOutcome::NotAsked: return "not asked for";
        case BackupOutcome::Saved: return "saved";
        case BackupOutcome::Unreadable: return "the flash could not be read";
        case BackupOutcome::ReadsDiffer: return "two reads of the flash differ";
        case BackupOutcome::NotWritten: return "the backup file could not be written";
    }
    return "";
}

std::string BackupFileName(std::string_view vendor, std::string_view product, std::string_view revision,
                           std::string_view stamp) {
    return SafePart(vendor) + "_" + SafePart(product) + "_" + SafePart(revision) + "_" + SafePart(stamp) + ".bin";
}

std::string DescriptionPathOf(const std::string& backupPath) {
    // The size check keeps a bare ".bin" from becoming ".txt"; it becomes ".bin.txt" instead.
    if (backupPath.size() > 4 && backupPath.ends_with(".bin")) return backupPath.substr(0, backupPath.size() - 4) + ".txt";
    return backupPath + ".txt";
}

std::string DescribeBackup(const BackupResult& backup) {
    std::string text(kFormatLine);
    text += "\nvendor: " + backup.vendor + "\nproduct: " + backup.product + "\nrevision: " + backup.revision +
            "\nsize: " + std::to_string(backup.size) + "\nsha256: " + backup.sha256 + "\nbackend: " + backup.backend +
            "\n";
    return text;
}

std::optional<BackupResult> ParseBackupDescription(std::string_view text) {
    BackupResult backup;
    bool first = true;
    bool haveSize = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a newline, the last line takes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (first) {
            if (line != kFormatLine) return std::nullopt;
            first = false;
            continue;
        }
        const std::size_t colon = line.find(':');
        // Lines without a colon and unknown keys are skipped, and a repeated key keeps its last
        // value.
        if (colon == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (key == "vendor") backup.vendor = value;
        else if (key == "product") backup.product = value;
        else if (key == "revision") backup.revision = value;
        else if (key == "sha256") backup.sha256 = value;
        else if (key == "backend") backup.backend = value;
        else if (key == "size") {
            const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), backup.size);
            // The size must be digits only with nothing after them: "4096" passes, while "12k" or
            // "-1" leaves haveSize false.
            haveSize = error == std::errc{} && rest == value.data() + value.size();
        }
    }
    // first still being true means the text was empty. Revision and backend may stay empty.
    if (first || !haveSize || backup.size == 0 || backup.size > kLargestFlash || backup.vendor.empty() ||
        backup.product.empty() || !IsHexDigest(backup.sha256))
        return std::nullopt;
    return backup;
}

}  // namespace drives
