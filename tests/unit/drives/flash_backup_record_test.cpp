// A backup's file name and description: names that cannot reach another folder or device, and a
// description that reads back as written while anything malformed is refused.
#include <gtest/gtest.h>

#include "drives/flash_backup_record.h"

namespace drives {
namespace {

// Trailing blanks are trimmed and other characters outside the kept set become '_', one per byte,
// so the two-byte "Ä" gives "__". Empty or blank fields become "unknown", and a field of only dots
// becomes underscores, while dots inside a field stay.
TEST(FlashBackupRecord, FileNamesKeepOnlySafeCharacters) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* revision;
        const char* name;
    };
    const Case cases[] = {
        {"KALDORA ", "DVD-RW KD-816S  ", "1.05", "KALDORA_DVD-RW_KD-816S_1.05_20261212-090000.bin"},
        {"A/B", "..\\C:D", "*?", "A_B_.._C_D____20261212-090000.bin"},
        {"", "   ", "..", "unknown_unknown____20261212-090000.bin"},
        {"ÄB", "X\tY", "1.0\x01", "__B_X_Y_1.0__20261212-090000.bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupFileName(c.vendor, c.product, c.revision, "20261212-090000"), c.name);
    // The last extension is replaced by .txt, and a name without one gets .txt appended.
    EXPECT_EQ(DescriptionPathOf("a_b.bin"), "a_b.txt");
    EXPECT_EQ(DescriptionPathOf("backup"), "backup.txt");
}

TEST(FlashBackupRecord, TheDescriptionReadsBackAndRefusesWhatIsNotOne) {
    BackupResult written{.vendor = "KALDORA",
                         .product = "DVD-RW KD-816S",
                         .revision = "1.05",
                         .size = 2097152,
                         .sha256 = std::string(64, 'a'),
                         .backend = "storage stack"};
    // The description is written and read back with the same pair of functions, so each field must
    // survive the round trip unchanged.
    const std::string text = DescribeBackup(written);
    const auto read = ParseBackupDescription(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->vendor, written.vendor);
    EXPECT_EQ(read->product, written.product);
    EXPECT_EQ(read->revision, written.revision);
    EXPECT_EQ(read->size, written.size);
    EXPECT_EQ(read->sha256, written.sha256);
    EXPECT_EQ(read->backend, written.backend);

    // Windows line ends are read alike.
    std::string crlf;
    // Turns every "\n" into "\r\n" to build the Windows form of the same text.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ParseBackupDescription(crlf));

    // Replaces only the first occurrence of `from` in the good text.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Refused in turn: a wrong header line, a size that is not a plain number, a zero size, a
    // 63-character hash, an uppercase hash, a missing vendor, and empty text.
    for (const std::string& bad : {replaced("zerfin firmware backup 1", "firmware"), replaced("size: 2097152", "size: 2M"),
                                   replaced("size: 2097152", "size: 0"), replaced(std::string(64, 'a'), std::string(63, 'a')),
                                   replaced(std::string(64, 'a'), std::string(64, 'A')), replaced("vendor: KALDORA", ""),
                                   std::string()}) {
        EXPECT_FALSE(ParseBackupDescription(bad)) << bad;
    }
}

}  // namespace
}  // namespace drives
