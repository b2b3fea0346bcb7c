/*
 * Checks the fixed shape of the chip table: rows below kSerialChipRows are serial chips, the later
 * rows up to the last are non-serial, and the last row is the unknown-chip entry. It also pins a
 * few rows by content, maps maker bytes to chip types, and checks the result texts. The row checks
 * run over every table row, while the content checks cover only the listed rows.
 */
#include "lowlevel/serial_flash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "lowlevel/serial_flash_result.h"

namespace {

using lowlevel::SerialFlashTable;

TEST(SerialFlashTable, RowsKeepTheirKindsOpcodesAndNames) {
    // These non-serial rows must have kind 0, and every other non-serial row before the last must
    // have kind 1.
    const std::set<int> pageWriteRows = {64, 84, 94, 102, 107, 108, 112, 113, 115, 118};
    for (int row = 0; row < lowlevel::kSerialFlashRows; ++row) {
        const lowlevel::SerialFlashChip& chip = SerialFlashTable[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(chip.zero, 0);
        // strnlen is bounded by the array size, so a name with no terminator is not read past its
        // field. The length must then be nonzero and less than the array size.
        const std::size_t nameLength = strnlen(chip.name, sizeof chip.name);
        EXPECT_GT(nameLength, 0u);
        EXPECT_LT(nameLength, sizeof chip.name) << "zero-terminated";
        if (row < lowlevel::kSerialChipRows) {
            EXPECT_EQ(chip.kind, 2);
            EXPECT_NE(chip.blockSize, 0u);
            // On serial rows the write-status opcode is either 0x50 or 0xFF, and 0x50 appears only
            // where the name starts with "SST".
            EXPECT_TRUE(chip.writeStatusOpcode == 0x50 || chip.writeStatusOpcode == 0xFF);
            if (chip.writeStatusOpcode == 0x50) {
                EXPECT_EQ(std::strncmp(chip.name, "SST", 3), 0) << chip.name;
            }
        } else if (row < lowlevel::kSerialFlashRows - 1) {
            // Non-serial rows carry no erase or write-status opcodes (0xFF). Their sizes range
            // from 64 KiB to 1 MiB and their blocks from 128 bytes to 128 KiB.
            EXPECT_EQ(chip.kind, pageWriteRows.count(row) ? 0 : 1);
            EXPECT_EQ(chip.sectorEraseOpcode, 0xFF);
            EXPECT_EQ(chip.chipEraseOpcode, 0xFF);
            EXPECT_EQ(chip.writeStatusOpcode, 0xFF);
            EXPECT_GE(chip.size, 0x10000u);
            EXPECT_LE(chip.size, 0x100000u);
            EXPECT_GE(chip.blockSize, 0x80u);
            EXPECT_LE(chip.blockSize, 0x20000u);
        }
    }
    // The last row uses 0xFF as both maker and device. The identify test expects 0xFF never to
    // match, so this row is reached only as a fallback.
    const lowlevel::SerialFlashChip& last = SerialFlashTable[lowlevel::kSerialFlashRows - 1];
    EXPECT_EQ(last.maker, 0xFF);
    EXPECT_EQ(last.device, 0xFF);
    EXPECT_STREQ(last.name, "Unknown Flash Memory");
}

TEST(SerialFlashTable, RowsTheLookupDependsOn) {
    struct Row {
        int row;
        std::uint8_t maker, device;
        std::uint32_t size, block;
        const char* name;
    };
    // Rows 50 and 75 share maker 0x7F and device 0xAF. The identify test expects row 75, the later
    // one, to be the row chosen for that pair.
    for (const Row& expected : {Row{0, 0x9D, 0x7C, 0x20000, 0x10000, "PMC(M25PLV011)"},
                                Row{22, 0xBF, 0x8D, 0x80000, 0x1000, "SST(25VF040B)"},
                                Row{27, 0xBF, 0x8E, 0x100000, 0x1000, "SST(25VF080B)"},
                                Row{30, 0x00, 0xFF, 0x200000, 0x10000, "ST(M45PE80)"},
                                Row{34, 0xEF, 0x42, 0x80000, 0x10000, "NEX(NX25B40-top)"},
                                Row{50, 0x7F, 0xAF, 0x80000, 0x400, "IMT(IM29F004T)(+5.0V)"},
                                Row{75, 0x7F, 0xAF, 0x40000, 0x200, "MOSEL(V29C51002T)/SYNCMOS(F29C51002T)"},
                                Row{118, 0xDA, 0xC8, 0x10000, 0x80, "WINBOND(W29C512A/W29EE512)"}}) {
        const lowlevel::SerialFlashChip& chip = SerialFlashTable[expected.row];
        SCOPED_TRACE(expected.row);
        EXPECT_EQ(chip.maker, expected.maker);
        EXPECT_EQ(chip.device, expected.device);
        EXPECT_EQ(chip.size, expected.size);
        EXPECT_EQ(chip.blockSize, expected.block);
        EXPECT_STREQ(chip.name, expected.name);
    }
}

TEST(SerialFlashTable, ChipTypeComesFromTheMakerByte) {
    using lowlevel::SerialChipType;
    const std::pair<std::uint8_t, SerialChipType> cases[] = {
        {0xBF, SerialChipType::Sst},     {0x1F, SerialChipType::Atmel},   {0xEF, SerialChipType::Winbond},
        {0x9D, SerialChipType::Pmc},     {0xC2, SerialChipType::Macronix}, {0x20, SerialChipType::Generic},
        {0x01, SerialChipType::Spansion}, {0x12, SerialChipType::Generic}, {0xFF, SerialChipType::Generic},
    };
    // Any maker without its own type falls back to Generic, including 0x20, 0x12 and 0xFF.
    for (const auto& [maker, type] : cases) EXPECT_EQ(lowlevel::ChipTypeOfMaker(maker), type) << int{maker};
}

TEST(SerialResult, EveryCodeHasItsOwnText) {
    std::set<std::string> texts;
    // Codes 0 to 7 must each give a distinct text, and codes on either side of that range give the
    // same "unknown result" text.
    for (std::int32_t code = 0; code <= 7; ++code) texts.insert(lowlevel::SerialResultText(code));
    EXPECT_EQ(texts.size(), 8u);
    EXPECT_STREQ(lowlevel::SerialResultText(6), "a programmed block read back different from the image");
    EXPECT_STREQ(lowlevel::SerialResultText(8), "unknown result");
    EXPECT_STREQ(lowlevel::SerialResultText(-1), "unknown result");
}

}  // namespace
