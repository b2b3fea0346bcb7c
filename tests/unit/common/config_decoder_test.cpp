/*
 * Tests the decoding of a config block into FlashOptions, the image store that deciphers images
 * held in that block, and the packaging scheme's byte scrambling. BlockFixture provides a config
 * block plus an executables part with a key table. Tests write option characters by one-based
 * position, place image slots by start and size, then run Decode and check fields or the name of
 * the refused field. The store tests first encipher an image in the area as the packager does,
 * then build an ImageStore over the same block, executables and decoded options. They check the
 * deciphered bytes, caching, concurrent requests, and which slots lie inside the area.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <thread>
#include <vector>

#include "cipher/rijndael.h"
#include "common/image_store.h"
#include "common/packaging_scheme.h"
#include "support/block_builder.h"

namespace {

using common::FlashOptions;

using testing_support::BlockFixture;

// The decoder's boolean result together with the options it filled and the error it reported.
struct Decoded {
    bool ok;
    FlashOptions options;
    common::ConfigError error;
};

Decoded Decode(BlockFixture& f) {
    // The braces zero-initialize every field before the decoder writes to them.
    Decoded d{};
    d.ok = common::DecodeConfigBlock(f.block(), d.options, d.error);
    return d;
}

// Only the image count (position 10) and slot 1 are set. CurrentImage is expected to point at the
// start of the image area, and CurrentImageSize stays 0 even though slot 1 holds 1024 bytes.
TEST(ConfigDecoder, OnlyOneImageGivesTheQuietDefaults) {
    BlockFixture f;
    f.SetOption(10, '1');
    f.SetImage(1, 0, 1024);
    const auto d = Decode(f);
    ASSERT_TRUE(d.ok) << d.error.message;
    EXPECT_EQ(d.options.Language, 0);
    EXPECT_EQ(d.options.NoticeLevel, 0);
    EXPECT_FALSE(d.options.CheckPower);
    EXPECT_FALSE(d.options.SkipAdminCheck);
    EXPECT_FALSE(d.options.AutoStart);
    EXPECT_EQ(d.options.ImageCount, 1);
    EXPECT_EQ(d.options.CurrentImage, f.block().ImageArea.data());
    EXPECT_EQ(d.options.CurrentImageSize, 0u);
    EXPECT_FALSE(d.options.LogEnabled);
}

// Each Bool position switches exactly its own field, whatever non-zero digit it holds.
TEST(ConfigDecoder, EveryBoolPositionSetsItsOwnField) {
    // Maps each Bool option position to the field it controls, 22 pairs in all. The inner loop
    // below checks all 22 fields for every position set.
    const std::pair<int, bool FlashOptions::*> positions[] = {
        {3, &FlashOptions::WarnIfNewer},         {4, &FlashOptions::CheckDiscAndTray},
        {5, &FlashOptions::WriteBootCode},       {6, &FlashOptions::RebootAfterUpdate},
        {7, &FlashOptions::AutoStart},           {8, &FlashOptions::ExitAfterUpdate},
        {11, &FlashOptions::UseMtkDriver},       {12, &FlashOptions::ListUpdatableOnly},
        {13, &FlashOptions::ShowSuccessMessage}, {14, &FlashOptions::ShowRebootDialog},
        {16, &FlashOptions::WarnIfSame},         {17, &FlashOptions::RefuseSameVersion},
        {18, &FlashOptions::PostWriteCheck},     {19, &FlashOptions::CheckPower},
        {20, &FlashOptions::UseSerialFlash},     {21, &FlashOptions::CheckOemTag},
        {22, &FlashOptions::SkipAdminCheck},     {23, &FlashOptions::VerifyRevision},
        {25, &FlashOptions::AutoCloseMessages},  {26, &FlashOptions::ForceFlash},
        {27, &FlashOptions::Unattended},         {29, &FlashOptions::ImagesEnciphered},
    };
    for (const auto& [position, field] : positions) {
        // A fresh fixture for each position, so the position set on the previous pass is off
        // again.
        BlockFixture f;
        f.SetOption(position, '7');
        const auto d = Decode(f);
        ASSERT_TRUE(d.ok) << "position " << position << ": " << d.error.message;
        for (const auto& [other, otherField] : positions)
            EXPECT_EQ(d.options.*otherField, other == position) << "set " << position << ", read " << other;
    }
}

// Positions 1, 9, 10 and 28 are Int positions. 28 = '7' gives 7 seconds and a timer interval of 7
// × 1000 = 7000. Edition byte 0xF6 is read as signed, 246 − 256 = −10. Position 5 = '1' also sets
// WriteBootCodeDefault. The 'x' characters at reserved positions must not make decoding fail.
TEST(ConfigDecoder, IntPositionsAndRunTimeFields) {
    BlockFixture f;
    f.SetOption(1, '2');
    f.SetOption(9, '2');
    f.SetOption(10, '3');
    f.SetOption(28, '7');
    f.SetOption(5, '1');
    f.SetOption(2, 'x');  // reserved positions are never read
    f.SetOption(15, 'x');
    f.SetOption(24, 'x');
    f.SetOption(30, 'x');
    f.block().Edition[0] = 0xF6;
    f.block().TrayCycles = common::Field<3>("03");
    const auto d = Decode(f);
    ASSERT_TRUE(d.ok) << d.error.message;
    EXPECT_EQ(d.options.Language, 2);
    EXPECT_EQ(d.options.NoticeLevel, 2);
    EXPECT_EQ(d.options.ImageCount, 3);
    EXPECT_EQ(d.options.CloseMessageSeconds, 7);
    EXPECT_EQ(d.options.CloseTimerInterval, 7000u);
    EXPECT_EQ(d.options.Edition, -10);
    EXPECT_EQ(d.options.TrayCycles, 3);
    EXPECT_TRUE(d.options.WriteBootCodeDefault);
}

// Sets one bit of OptionFlags[0] at a time. Bits 0, 1 and 3 to 7 each turn on only their own
// field. Bit 2 has no entry in the table, so setting it must leave all seven fields off.
TEST(ConfigDecoder, OptionFlagBitsAndTheUnreadBit2) {
    const std::pair<int, bool FlashOptions::*> bits[] = {
        {0, &FlashOptions::MarkDriveMemory}, {1, &FlashOptions::FinalVendorCommand},
        {3, &FlashOptions::BootTimeFallback}, {4, &FlashOptions::SkipFamilyRules},
        {5, &FlashOptions::InstallerMode},    {6, &FlashOptions::RestartDeviceAfterUpdate},
        {7, &FlashOptions::TrayOutBeforeWrite},
    };
    for (int bit = 0; bit < 8; ++bit) {
        BlockFixture f;
        f.block().OptionFlags[0] = static_cast<std::uint8_t>(1u << bit);
        const auto d = Decode(f);
        ASSERT_TRUE(d.ok);
        for (const auto& [otherBit, field] : bits) EXPECT_EQ(d.options.*field, otherBit == bit) << "bit " << bit;
    }
}

// Position 30 turns the backup on only with "1": packages made before it was read may hold anything there.
TEST(ConfigDecoder, TheBackupPositionIsOnOnlyWithAOne) {
    for (const auto& [value, on] : {std::pair{'1', true}, std::pair{'0', false}, std::pair{'2', false}, std::pair{' ', false}}) {
        BlockFixture f;
        // Options is indexed from zero while positions count from one.
        f.block().Options[common::kBackupOptionPosition - 1] = value;
        const auto d = Decode(f);
        ASSERT_TRUE(d.ok) << d.error.message;
        EXPECT_EQ(d.options.BackupBeforeWrite, on) << "'" << value << "'";
    }
}

// Writes a low revision into rule [1][3] and checks whether the decoder flags extended revisions.
// Spaces, tabs and carriage returns around "1.23" are trimmed, so those cases are not extended,
// while a letter after the number is. Decoding writes into the fixture's block, which is why byte
// 7 of both the low and the high revision is checked afterwards.
TEST(ConfigDecoder, ExtendedRevisionsFromTrimmedLowRevisions) {
    struct Case {
        const char* low;
        bool extended;
    } cases[] = {
        {"1.23", false},     {"1.23A", true},  {"  1.23  ", false}, {"#FLSH01", false},
        {"AB#FLS7", false},  {"1.2345678", true},  // 9 characters: byte 7 is forced to NUL, 7 remain
        {"\t1.23\r", false},
    };
    for (const auto& c : cases) {
        BlockFixture f;
        f.SetRuleLow(1, 3, c.low);
        const auto d = Decode(f);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.options.ExtendedRevisions, c.extended) << '"' << c.low << '"';
        EXPECT_EQ(f.block().RevisionRules[1][3].LowRevision[7], '\0');
        EXPECT_EQ(f.block().RevisionRules[1][3].HighRevision[7], '\0');
    }
}

// Each case must fail, name the refused field in error.field and give a non-empty message. The
// image that runs past the area starts 100 bytes before the 4 MiB end and is 101 bytes long, so it
// ends 1 byte outside. The enciphered slot 2 is 1024 bytes at 1024 before the end. Its cipher
// length, (1024 / 16 + 1) × 16 = 1040, reaches 16 bytes past the area.
TEST(ConfigDecoder, RefusesBlocksThatWouldBeReadWrongOrOutOfBounds) {
    struct Case {
        const char* name;
        void (*setup)(BlockFixture&);
        const char* field;
    } cases[] = {
        {"letter at a Bool position", [](BlockFixture& f) { f.SetOption(4, 'Y'); }, "PARA_OPT position 4"},
        {"NUL at an Int position", [](BlockFixture& f) { f.SetOption(28, '\0'); }, "PARA_OPT position 28"},
        {"five images", [](BlockFixture& f) { f.SetOption(10, '5'); }, "ImageCount"},
        {"image past the area",
         [](BlockFixture& f) {
             f.SetOption(10, '1');
             f.SetImage(1, 4 * 1024 * 1024 - 100, 101);
         },
         "BIN_SIZE1"},
        {"enciphered image without room for the extra block",
         [](BlockFixture& f) {
             f.SetOption(10, '2');
             f.SetOption(29, '1');
             f.SetImage(1, 0, 1024);
             f.SetImage(2, 4 * 1024 * 1024 - 1024, 1024);
         },
         "BIN_SIZE2"},
        {"start that is not a number",
         [](BlockFixture& f) {
             f.SetOption(10, '1');
             // A letter among the start digits of slot 1.
             f.block().ImageStarts[0].Digits[3] = 'k';
         },
         "BIN_START1"},
    };
    for (const auto& c : cases) {
        BlockFixture f;
        c.setup(f);
        const auto d = Decode(f);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.error.field, c.field) << c.name;
        EXPECT_FALSE(d.error.message.empty()) << c.name;
    }
}

TEST(ConfigDecoder, AcceptsImagesThatFitAndIgnoresUnusedSlots) {
    BlockFixture f;
    f.SetOption(10, '1');
    f.SetImage(1, 4 * 1024 * 1024 - 1024, 1024);  // fits exactly when stored plain
    // Only one image is in use, so slot 2 is not bounds-checked, even though it starts at the
    // area's end and is 4 MiB long.
    f.SetImage(2, 4 * 1024 * 1024, 4 * 1024 * 1024);  // slot 2 is not in use
    EXPECT_TRUE(Decode(f).ok);
}

// Slots are numbered from one, so slot 3 reads index 2 of each per-slot array. Byte 0 of the size
// key gives slotClass and byte 9 gives slotKind.
TEST(ConfigDecoder, SlotAccessorsReadMarkersAndRevisions) {
    BlockFixture f;
    f.SetImage(3, 4096, 2048);
    auto& sizeKey = f.block().ImageSizes[2].Key;
    sizeKey[0] = 'P';
    sizeKey[9] = 'B';
    f.block().NewRevisions[2].Value = common::Field<8>("1.05");
    f.block().NewBootRevisions[2].Value = common::Field<8>("B1.02XYZ");
    f.block().SlotBlocks[2][0] = 0x42;
    const auto slot = common::ImageSlotAt(f.block(), 3);
    EXPECT_EQ(slot.start, f.block().ImageArea.data() + 4096);
    EXPECT_EQ(slot.size, 2048u);
    EXPECT_EQ(slot.slotClass, 'P');
    EXPECT_EQ(slot.slotKind, 'B');
    EXPECT_EQ(slot.newRevision, "1.05");
    EXPECT_EQ(slot.newBootRevision, "B1.02XY");  // the 8th byte never counts
    EXPECT_EQ(slot.slotBlock[0], 0x42);
}

// ImageKey takes its start from table[kKeyStartPosition], here set to 250. It then collects 16
// bytes, stepping kKeyStride through the table modulo 256. Each expected byte is its position,
// except that the start position now holds 250.
TEST(ConfigDecoder, ImageKeyPickerWrapsAroundTheTable) {
    BlockFixture f;
    auto& table = f.executables().KeyTable;
    std::iota(table.begin(), table.end(), 0);  // table[i] == i, so a key byte shows its own position
    table[common::kKeyStartPosition] = 250;
    const auto key = common::ImageKey(f.executables());
    for (std::size_t k = 0; k < 16; ++k) {
        const std::size_t position = (250 + k * common::kKeyStride) % 256;
        const std::uint8_t expected = position == common::kKeyStartPosition ? 250 : static_cast<std::uint8_t>(position);
        EXPECT_EQ(key[k], expected) << k;
    }
    // Any position from 251 to 255 would give a value of 250 or more, so key[1] < 250 only holds
    // if 250 + kKeyStride wraps past 255.
    EXPECT_LT(key[1], 250);  // the second byte already lies past the end, back at the start
}

// Enciphers `size` bytes at `start` the way the packaging tool does (ECB, one extra block).
void EncipherLikeThePackager(BlockFixture& f, std::uint32_t start, std::uint32_t size) {
    // Enciphers in place in ECB with the image key and a zero chain. It covers
    // CipheredLength(size) bytes, which is one whole block more than the image's whole blocks.
    const auto key = common::ImageKey(f.executables());
    const std::uint8_t chain[16] = {};
    cipher::CRijndael cipher;
    cipher.SetKey(key.data(), chain, 16, 16);
    std::uint8_t* image = f.block().ImageArea.data() + start;
    cipher.EncryptBuffer(image, image, common::CipheredLength(size), cipher::CRijndael::ECB);
}

// The store deciphers floor(size/16) + 1 blocks into a buffer of its own and hands out the image's
// own size; the image area in the program's data is left exactly as the packager made it.
TEST(ImageStore, DeciphersEachImageOnceIntoItsOwnBufferLeavingTheAreaAsItWas) {
    // Sizes that are and are not multiples of 16. packed snapshots the whole area after
    // enciphering, so the final check shows the store never wrote back into it.
    for (std::uint32_t size : {32u, 33u, 4096u, 1000u}) {
        BlockFixture f;
        std::iota(f.executables().KeyTable.begin(), f.executables().KeyTable.end(), 7);
        f.SetOption(10, '1');
        f.SetOption(29, '1');
        f.SetImage(1, 512, size);
        auto* image = f.block().ImageArea.data() + 512;
        for (std::uint32_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
        const std::vector<std::uint8_t> plain(image, image + size);
        EncipherLikeThePackager(f, 512, size);
        const std::vector<std::uint8_t> packed(f.block().ImageArea.begin(), f.block().ImageArea.end());

        auto d = Decode(f);
        ASSERT_TRUE(d.ok);
        common::ImageStore store(f.block(), f.executables(), d.options);
        const auto first = store.Image(1);
        EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()), plain) << size;
        // A second request gets the same bytes, not deciphered twice.
        const auto second = store.Image(1);
        // The same data pointer shows the second request reused the first deciphered buffer.
        EXPECT_EQ(second.data(), first.data());
        EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end()), plain) << size;
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), f.block().ImageArea.begin())) << size;
    }
}

// Workers and the user-interface thread may ask at once while the store's own thread deciphers:
// every one of them gets the one deciphered image.
TEST(ImageStore, ConcurrentRequestsAndTheBackgroundPassShareOneImage) {
    BlockFixture f;
    std::iota(f.executables().KeyTable.begin(), f.executables().KeyTable.end(), 3);
    f.SetOption(10, '1');
    f.SetOption(29, '1');
    // 256 KiB plus 5 bytes, not a multiple of 16, so the store must also decipher the partial last
    // block and trim the result.
    constexpr std::uint32_t kSize = 256 * 1024 + 5;
    f.SetImage(1, 16, kSize);
    auto* image = f.block().ImageArea.data() + 16;
    for (std::uint32_t i = 0; i < kSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    const std::vector<std::uint8_t> plain(image, image + kSize);
    EncipherLikeThePackager(f, 16, kSize);
    auto d = Decode(f);
    ASSERT_TRUE(d.ok);

    common::ImageStore store(f.block(), f.executables(), d.options);
    store.PrepareInBackground(d.options.ImageCount);
    std::vector<std::span<const std::uint8_t>> seen(4);
    {
        // Each std::jthread joins when this scope ends, so all four views are written before they
        // are checked. Each thread writes only its own element of seen.
        std::vector<std::jthread> askers;
        for (auto& view : seen) askers.emplace_back([&store, &view] { view = store.Image(1); });
    }
    for (const auto& view : seen) {
        EXPECT_EQ(view.data(), seen[0].data());
        EXPECT_TRUE(std::equal(view.begin(), view.end(), plain.begin(), plain.end()));
    }
}

// Images stored in the clear (and one the command line loaded) are the area's own bytes; a slot
// whose cipher blocks would reach past the area is refused, not read.
TEST(ImageStore, ClearImagesAreTheAreaAndSlotsOutsideItAreRefused) {
    BlockFixture f;
    f.SetOption(10, '1');
    f.SetImage(1, 64, 100);
    auto d = Decode(f);
    ASSERT_TRUE(d.ok);
    common::ImageStore clear(f.block(), f.executables(), d.options);
    EXPECT_EQ(clear.Image(1).data(), f.block().ImageArea.data() + 64);
    EXPECT_EQ(clear.Image(1).size(), 100u);
    // Slot 0 and slot 5 fall outside the one-based slots, and Image gives an empty span for them.
    EXPECT_FALSE(clear.SlotInside(0));
    EXPECT_FALSE(clear.SlotInside(5));
    EXPECT_TRUE(clear.Image(5).empty());

    // The last bytes of the area: in the clear they fit, enciphered their extra block does not.
    f.SetImage(2, static_cast<std::uint32_t>(common::kImageAreaSize - 32), 32);
    // A second store over the same block with a copy of the options that marks images enciphered.
    // Slot 2 sits in the last 32 bytes of the area: in the clear it fits, but its cipher length of
    // 48 bytes would not. SlotInside checks slot 2 here even though only one image is counted.
    FlashOptions enciphered = d.options;
    enciphered.ImagesEnciphered = true;
    common::ImageStore store(f.block(), f.executables(), enciphered);
    EXPECT_TRUE(clear.SlotInside(2));
    EXPECT_FALSE(store.SlotInside(2));
    EXPECT_TRUE(store.Image(2).empty());
    // The test expects this change, made after the store was built, to take effect on the next
    // SlotInside call.
    enciphered.ExternalImage = true;  // an image from a file is never enciphered
    EXPECT_TRUE(store.SlotInside(2));
}

TEST(ConfigDecoder, DecipheringCoversTheExtraBlockOfAWholeNumberOfBlocks) {
    // The worked cases follow (size / 16 + 1) × 16: 32 gives 3 blocks, 33 and 47 also give 3, and
    // 0 still gives one block of 16.
    EXPECT_EQ(common::CipheredLength(32), 48u);
    EXPECT_EQ(common::CipheredLength(33), 48u);
    EXPECT_EQ(common::CipheredLength(47), 48u);
    EXPECT_EQ(common::CipheredLength(0), 16u);
}

TEST(PackagingScheme, ScramblingIsItsOwnInverseAndTouchesExactly1024Bytes) {
    std::vector<std::uint8_t> image(128 * 1024);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    const auto original = image;
    std::array<std::uint8_t, 1024> slotBlock{};
    for (std::size_t i = 0; i < slotBlock.size(); ++i) slotBlock[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // The key byte is the sum of the revision characters, truncated to 8 bits: 49 + 46 + 48 + 53 =
    // 196.
    const std::uint8_t keyByte = common::ScrambleKeyByte(std::string_view("1.05"));
    EXPECT_EQ(keyByte, static_cast<std::uint8_t>('1' + '.' + '0' + '5'));

    // Scrambling twice with the same slot block and key byte must restore every byte. Between the
    // two passes, at most 1024 bytes may differ and more than 900 must.
    common::ScrambleImage(image, slotBlock, keyByte);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < image.size(); ++i) changed += image[i] != original[i];
    EXPECT_LE(changed, 1024u);
    EXPECT_GT(changed, 900u);  // a byte XORed with zero stays; almost all change
    common::ScrambleImage(image, slotBlock, keyByte);
    EXPECT_EQ(image, original);
}

// '\xF0' counts as −16 and cancels '\x10'. The expected sum leaves out the fifth character 'Z', so
// only the first four characters count.
TEST(PackagingScheme, KeyByteSumsSignedCharacters) {
    const char revision[] = {'\xF0', '\x10', 'A', 'B', 'Z'};
    EXPECT_EQ(common::ScrambleKeyByte(revision), static_cast<std::uint8_t>(-16 + 16 + 'A' + 'B'));
}

}  // namespace
