// The drive's identity: standard and extended INQUIRY as the host reads them, and the
// identification template the drive finds in a firmware image when it boots.

#include <gtest/gtest.h>

#include <string>

#include "sim/drive_identity.h"
#include "tests/support/drive_bench.h"

namespace {

using sim_test::DriveBench;
using sim_test::MakeCdb;

// Returns length bytes from offset at as text; callers keep at + length within data.
std::string Text(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t length) {
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + length));
}

TEST(DriveInquiry, StandardDataCarriesIdentityVendorBytesAndOemTag) {
    sim::DriveConfig config;
    config.vendor = "ACME";
    config.product = "DVDRW AX-16";
    config.revision = "1A05";
    config.vendorSpecific = "0123456789ABCDEF";
    config.oemTag = "KIRO";
    DriveBench bench(config);
    // INQUIRY with allocation length 96 in CDB byte 4.
    const auto reply = bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96);
    ASSERT_TRUE(reply.good());
    EXPECT_EQ(reply.result.transferred, 96u);
    // Byte 0 (0x05) and byte 1 (0x80, removable) come before the space-padded text fields: vendor
    // 8 bytes at 8, product 16 at 16, revision 4 at 32.
    EXPECT_EQ(reply.data[0], 0x05);
    EXPECT_EQ(reply.data[1], 0x80);
    EXPECT_EQ(Text(reply.data, 8, 8), "ACME    ");
    EXPECT_EQ(Text(reply.data, 16, 16), "DVDRW AX-16     ");
    EXPECT_EQ(Text(reply.data, 32, 4), "1A05");
    // vendorSpecific starts at byte 36 and the OEM tag at byte 84.
    EXPECT_EQ(Text(reply.data, 36, 16), "0123456789ABCDEF");
    EXPECT_EQ(Text(reply.data, 84, 4), "KIRO");

    // The allocation length caps the transfer, not the 96-byte buffer: 36 asked, 36 moved.
    const auto shortReply = bench.In(MakeCdb({0x12, 0, 0, 0, 36, 0}), 96);
    EXPECT_EQ(shortReply.result.transferred, 36u);
}

TEST(DriveInquiry, ExtendedReplyPutsEveryFieldWhereTheHostReadsIt) {
    sim::DriveConfig config;
    config.formatTag = "RUZARIDA";
    config.flashId = {0xEF, 0x40, 0x15, 0x16};
    config.bankModulus = 5;
    config.transferFlags = 0x11;
    config.encryption = 0x81;
    config.ranges = {{0, 0x0000, 0x7FFF}, {2, 0x1F0000, 0x1FFFFF}, {7, 0x10, 0x20}};
    config.bootVersion = "BV42";
    DriveBench bench(config);
    // Allocation 0xF0 = 240 together with 0x40 in the control byte asks for the extended reply
    // past the standard 96 bytes.
    const auto reply = bench.In(MakeCdb({0x12, 0, 0, 0, 0xF0, 0x40}), 240);
    ASSERT_TRUE(reply.good());
    EXPECT_EQ(reply.result.transferred, 240u);
    EXPECT_EQ(Text(reply.data, 96, 8), "RUZARIDA");
    // Bytes 104..105 hold the big-endian length of what follows: 26 fixed bytes plus 8 per range
    // record, here 26 + 24 = 50.
    EXPECT_EQ((reply.data[104] << 8) | reply.data[105], 26 + 8 * 3);
    EXPECT_EQ(reply.data[106], 0xEF);
    EXPECT_EQ(reply.data[109], 0x16);
    EXPECT_EQ(reply.data[111], 5);
    EXPECT_EQ(reply.data[112], 0x11);
    EXPECT_EQ(reply.data[114], 0x81);
    // Byte 115 is the record count; records are 8 bytes each from byte 116, so record 1 starts at
    // 124.
    EXPECT_EQ(reply.data[115], 3);
    // record 1: kind 2, start 0x1F0000, end 0x1FFFFF
    EXPECT_EQ(reply.data[124], 2);
    // Within a record the kind is at byte 0, the start is three big-endian bytes at 2..4 and the
    // end is at 5..7.
    EXPECT_EQ((reply.data[126] << 16) | (reply.data[127] << 8) | reply.data[128], 0x1F0000);
    EXPECT_EQ((reply.data[129] << 16) | (reply.data[130] << 8) | reply.data[131], 0x1FFFFF);
    // with three records the key material is bytes 140..155 and begins with the boot version
    EXPECT_EQ(Text(reply.data, 140, 4), "BV42");
    // The 16 key bytes are the 4-byte boot version followed by keyTail, so keyTail[0] is at 144
    // and keyTail[11] at 155.
    EXPECT_EQ(reply.data[144], config.keyTail[0]);
    EXPECT_EQ(reply.data[155], config.keyTail[11]);
    // This config sets no product, so the default product shows.
    EXPECT_EQ(Text(reply.data, 16, 16), "DVD-RW ZR-2000  ");
}

TEST(DriveInquiry, DriveWithoutExtendedInquiryAnswersStandardDataOnly) {
    sim::DriveConfig config;
    config.extendedInquiry = false;
    DriveBench bench(config);
    const auto reply = bench.In(MakeCdb({0x12, 0, 0, 0, 0xF0, 0x40}), 240);
    ASSERT_TRUE(reply.good());
    // The extended request still moves only the 96 standard bytes, and the buffer past them stays
    // zero.
    EXPECT_EQ(reply.result.transferred, 96u);
    EXPECT_EQ(reply.data[96], 0);
    EXPECT_EQ(reply.data[104], 0);
}

TEST(DriveInquiry, VitalProductDataPagesAreRefused) {
    DriveBench bench;
    // Byte 1 bit 0 (EVPD) with page 0x80 asks for a vital product data page; the answer is ILLEGAL
    // REQUEST (key 5) with invalid field in CDB (0x24).
    const auto reply = bench.In(MakeCdb({0x12, 0x01, 0x80, 0, 96, 0}), 96);
    ASSERT_TRUE(reply.check());
    EXPECT_EQ(reply.key(), 5);
    EXPECT_EQ(reply.asc(), 0x24);
}

// An inquiry template as it sits in a firmware image.
std::vector<std::uint8_t> Template(const std::string& vendor, const std::string& product, const std::string& revision,
                                   std::uint8_t format = '2', std::uint8_t length = 0x5B) {
    // A zeroed 96-byte block with the template written at its start.
    std::vector<std::uint8_t> t(96, 0);
    sim_test::PlaceTemplate(t, 0, vendor, product, revision, format, length);
    return t;
}

// Overwrites image from offset at; the caller keeps at + what.size() within image.
void Place(std::vector<std::uint8_t>& image, std::size_t at, const std::vector<std::uint8_t>& what) {
    std::copy(what.begin(), what.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// One scan scenario: the templates placed at their offsets, whether one should be found, and the
// revision expected if so.
struct ScanCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> templates;
    bool found;
    const char* revision;
};

TEST(IdentityTemplate, FoundTheWayTheFirmwareScansForIt) {
    // The case names give the scan rules: a boot product is skipped, so is a revision starting
    // with '0', and so is one ending in three digits (A100 but not A1B0); if every candidate is
    // rejected, the last one still wins.
    const ScanCase cases[] = {
        {"plain", {{0x100, Template("ACME", "DVDRW AX-16", "1A07")}}, true, "1A07"},
        {"boot template skipped", {{0x40, Template("ACME", "BOOT", "B001")}, {0x9000, Template("ACME", "DVDRW AX-16", "GX21")}}, true, "GX21"},
        {"revision starting with 0 skipped", {{0x40, Template("ACME", "DVDRW AX-16", "0X21")}, {0x800, Template("ACME", "DVDRW AX-16", "Q1A5")}}, true, "Q1A5"},
        {"three trailing digits skipped", {{0x40, Template("ACME", "DVDRW AX-16", "A100")}, {0x800, Template("ACME", "DVDRW AX-16", "A1B0")}}, true, "A1B0"},
        {"only rejected: last one kept", {{0x40, Template("ACME", "BOOT", "B001")}, {0x800, Template("ACME", "DVDRW", "0123")}}, true, "0123"},
        {"format one and length 0x8B", {{0x200, Template("ACME", "DVDRW", "R1ZZ", '1', 0x8B)}}, true, "R1ZZ"},
        {"nothing", {}, false, ""},
    };
    for (const auto& c : cases) {
        // The rest of the image is 0xFF, so only the placed templates can match.
        std::vector<std::uint8_t> image(64 * 1024, 0xFF);
        for (const auto& [at, t] : c.templates) Place(image, at, t);
        const sim::DriveIdentity before = sim::IdentityFromConfig(sim::DriveConfig{});
        bool found = false;
        const sim::DriveIdentity after = sim::IdentityAfterBoot(before, image, &found);
        EXPECT_EQ(found, c.found) << c.name;
        // When nothing is found, the revision stays the one from the default config.
        EXPECT_EQ(after.Revision(), c.found ? std::string(c.revision) : before.Revision()) << c.name;
    }
}

TEST(IdentityTemplate, ShortFormGivesIdentityFromBytesEightOn) {
    std::vector<std::uint8_t> image(4096, 0);
    auto t = Template("ACME", "COMBO CX-8", "CX08");
    t[0] = 0x00;  // byte 0 is not part of the short signature
    // With byte 0 cleared, only the short signature written into bytes 3 and 4 can match, and the
    // identity fields are still read from byte 8 on.
    t[3] = '2';
    t[4] = '3';
    Place(image, 0x300, t);
    bool found = false;
    const auto after = sim::IdentityAfterBoot(sim::IdentityFromConfig({}), image, &found);
    EXPECT_TRUE(found);
    // The product comes back space-padded to 16 bytes.
    EXPECT_EQ(after.Product(), "COMBO CX-8      ");
    EXPECT_EQ(after.Revision(), "CX08");
}

TEST(IdentityTemplate, TemplateThatRunsPastTheImageEndIsNotUsed) {
    std::vector<std::uint8_t> image(0x1000, 0);
    const auto t = Template("ACME", "DVDRW", "R1ZZ");
    std::copy(t.begin(), t.begin() + 30, image.end() - 30);  // the revision would lie beyond the end
    // found starts true, so the call is seen to clear it.
    bool found = true;
    sim::IdentityAfterBoot(sim::IdentityFromConfig({}), image, &found);
    EXPECT_FALSE(found);
}

TEST(IdentityTemplate, ExtendedRevisionFromTemplateOrNewRevisionWithOldSuffix) {
    const sim::DriveIdentity before = sim::IdentityFromConfig({});  // "ZR15-S1"
    std::vector<std::uint8_t> image(4096, 0);
    auto t = Template("ACME", "DVDRW", "R1ZZ");
    Place(image, 0x10, t);
    // The template has zeros at offset 36, so the new revision R1ZZ takes the -S1 suffix of the
    // old extended revision.
    EXPECT_EQ(sim::IdentityAfterBoot(before, image).extendedRevision, "R1ZZ-S1");
    const std::string extended = "R1ZZ-A2";
    // With an extended revision placed at template offset 36, that text is used whole.
    std::copy(extended.begin(), extended.end(), t.begin() + 36);
    Place(image, 0x10, t);
    EXPECT_EQ(sim::IdentityAfterBoot(before, image).extendedRevision, "R1ZZ-A2");
}

}  // namespace
