// The text table: its own invariants, a sample of rows in each language byte for byte, and the
// fall-backs to English.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/texts.h"

namespace {

using common::Language;
using common::Text;
using common::TextId;

// Walks the text one sequence at a time. The lead byte fixes the sequence length, and each byte
// after it in that sequence must have the bit pattern 10xxxxxx. A byte that cannot lead, or a
// sequence that runs past the end, makes the whole text invalid. An empty text passes.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead byte to sequence length: below 0x80 is one byte, top bits 110 give two, 1110 give
        // three and 11110 give four. Anything else gives 0, which covers a stray continuation byte
        // and bytes 0xF8 and above. For example 0xC3 >> 5 is 0x6, so that sequence is two bytes
        // long.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The length is checked against the bytes left before any continuation byte is read, so a
        // final sequence cut short is rejected instead of read past the end.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            // Masking with 0xC0 keeps the top two bits, and for a continuation byte they must be
            // exactly 10.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Row i must carry id i, so the table can be indexed by an id's value. There must be exactly one
// row for each id below Count_, and each row must have non-empty English.
TEST(Texts, TableIsCompleteAndWellFormed) {
    const auto table = common::TextTable();
    // ASSERT rather than EXPECT, so the loop never runs over a table whose length does not match
    // the id range.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(TextId::Count_));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const common::TextRow& row = table[i];
        EXPECT_EQ(static_cast<std::size_t>(row.id), i);
        // This must be an ASSERT, because the next line builds a string_view from this pointer and
        // the pointer must not be null.
        ASSERT_NE(row.english, nullptr) << i;
        EXPECT_GT(std::string_view(row.english).size(), 0u) << i;
        // A null translation column is allowed and is skipped here; only English and the non-null
        // columns are checked for well-formed UTF-8.
        for (const char* text : {row.english, row.chinese, row.japanese}) {
            if (text != nullptr) {
                EXPECT_TRUE(ValidUtf8(text)) << i;
            }
        }
        // A translation column never repeats the English text by accident of copying: where a
        // language shows English, the column is left empty. ("Warning" on TShowMsg and "OK" and
        // "Version" on the Japanese forms are the product's own choice.)
        const std::set<TextId> sameOnPurpose = {TextId::ShowMsgCaption, TextId::ButtonOk, TextId::UpdateCfmLabel5};
        // Rows in the set may repeat English in a translation column. For every other row, a
        // non-null Chinese or Japanese column fails if it matches English byte for byte.
        if (sameOnPurpose.count(row.id) == 0) {
            if (row.chinese != nullptr) {
                EXPECT_STRNE(row.chinese, row.english) << i;
            }
            if (row.japanese != nullptr) {
                EXPECT_STRNE(row.japanese, row.english) << i;
            }
        }
    }
}

// Maps the stored option value to a language. 0, 1 and 2 select English, Traditional Chinese and
// Japanese, and values outside that range, above or below, fall back to English.
TEST(Texts, LanguageOfOptionValue) {
    EXPECT_EQ(common::LanguageOf(0), Language::English);
    EXPECT_EQ(common::LanguageOf(1), Language::TraditionalChinese);
    EXPECT_EQ(common::LanguageOf(2), Language::Japanese);
    EXPECT_EQ(common::LanguageOf(3), Language::English);
    EXPECT_EQ(common::LanguageOf(-1), Language::English);
}

// One expected string for one id in one language; the expected text is compared in full.
struct Sample {
    TextId id;
    Language language;
    const char* expected;
};

// Whole strings are compared, so spacing, leading and trailing blanks, the \n and \r breaks and
// full-width punctuation must all match the table exactly, spelling included.
TEST(Texts, SampleRowsByteForByte) {
    const Sample samples[] = {
        {TextId::ShowMsgText, Language::English, "Your drive's Firmware is already the most updated !\nDo you wish to continue ?"},
        {TextId::ShowMsgText, Language::TraditionalChinese, "您的光碟機韌體已經是最新版本 !\n您確定要繼續嗎 ?"},
        {TextId::ShowMsgText, Language::Japanese,
         "\xE3\x81\x8A\xE5\xAE\xA2\xE6\xA7\x98\xE3\x81\xAE\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x81\xAE"
         "\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2\xE3\x81\xAF\xE3\x81\x99"
         "\xE3\x81\xA7\xE3\x81\xAB\xE6\x9C\x80\xE6\x96\xB0\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3"
         "\xE3\x81\xAB\xE3\x81\xAA\xE3\x81\xA3\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\x20\x0A\xE7"
         "\xB6\x99\xE7\xB6\x9A\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F"},
        // The ideographic space (U+3000) belongs to the caption.
        {TextId::CaptionFirmwareUpdater, Language::Japanese,
         "\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2\xE3\x80\x80\xE3\x82\xA2"
         "\xE3\x83\x83\xE3\x83\x97\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"},
        {TextId::RebootLabel1, Language::English, "Your computer needs to be rebooted."},
        {TextId::RebootLabel1, Language::TraditionalChinese, "您的電腦必須重新啟動 !"},
        {TextId::RebootLabel1, Language::Japanese, "システムを再起動する必要があります。 !"},
        {TextId::RebootLabel2, Language::TraditionalChinese, "      您需要重新啟動電腦,請先儲存目前所有的資料!"},
        {TextId::RebootLabel2Design, Language::English, "A reboot is necesarry, and that all data should be saved. "},
        {TextId::RebootOrvoLabel2, Language::TraditionalChinese, "新的韌體在重新啟動之後才能正常運作.\n請關閉視窗作業系統並重新啟動."},
        {TextId::RebootOrvoLabel2, Language::Japanese,
         "更新された内容は、コンピュータの再起動後有効になります。\nWindowsを終了し、コンピュータを再起動してください。"},
        {TextId::RestartLabel1, Language::English, "Your computer needs to restart for\rchanges to take effect.  Restart now?"},
        {TextId::UpdateCfmCaption, Language::Japanese, "ファームウェアの確認"},
        {TextId::UpdateCfmLabel1, Language::English,
         "Do not open the drive while the update is running.\nClick the Update button to start the Update."},
        {TextId::InvalidUserLabel1, Language::TraditionalChinese, "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !"},
        {TextId::InvalidUserLabel2, Language::Japanese, "このプログラムは管理者ユーザーでログインして\n実行してください。"},
        {TextId::NoProperDriveText, Language::Japanese, "このプログラムに対応したDVDドライプが見つかりません。"},
        {TextId::EjectDiscLabel2, Language::English, "Please click \"OK\" button and eject the disk."},
        {TextId::EjectDiscLabel2, Language::Japanese, "「OK」をクリックしてディスクを取り出してください。"},
        {TextId::WarningDoNotShutDown, Language::English,
         "3. WARNING : Do not shutdown/power down system\r     when firmware is being updated !"},
        {TextId::NoMatchTail, Language::Japanese, " ドライブにしか使用できません。\n\n"},
        {TextId::CannotEject, Language::Japanese,
         "ディスクが見つけましたが、イジェクトができません。ほかのプログラムにロックされる可能性があります。\n\n"
         "マニュアルでディスクを取り外してください。"},
        {TextId::PowerCycleConfirm, Language::TraditionalChinese,
         "此韌體版本之更新程序 , 包含 完全關機斷電後 再重新開機的步驟； 因此在更新韌體前 , "
         "請確認您正在開啟中的檔案皆已儲存及關閉系統上其他正在執行的程式。 \n\n請按 \"確定\" 以進行光碟機韌體更新 , "
         "或者點選 \"取消\" 鍵跳出。"},
        {TextId::ProgressFull, Language::Japanese, "ファームウェアのアップデートが実行中 .........."},
        {TextId::HelpText, Language::English,
         "/f : force flash\n\nERROR LEVEL \n  0.     Success, no reboot required.\n  259.   Failed to install "
         "firmware.\n  3010.  Success, reboot required.\n"},
    };
    // On failure the id and the language are printed as integers, which is enough to find the
    // failing sample.
    for (const Sample& sample : samples) {
        EXPECT_EQ(Text(sample.id, sample.language), sample.expected)
            << static_cast<int>(sample.id) << " in language " << static_cast<int>(sample.language);
    }
}

TEST(Texts, FallBacksToEnglish) {
    // The power message is English in Japanese runs; the "already the latest" status and the
    // pre-update notice exist in English only.
    EXPECT_EQ(Text(TextId::PowerInsufficient, Language::Japanese),
              "The electric consumption of the battery is insufficient, please use AC power !");
    // The Chinese power message must differ from English, so the English shown in Japanese runs is
    // a per-language fall-back, not an English-only row.
    EXPECT_NE(Text(TextId::PowerInsufficient, Language::TraditionalChinese), Text(TextId::PowerInsufficient, Language::English));
    // Both non-English languages must return these English texts verbatim, including the prefix
    // and the trailing newline of the notice.
    for (Language language : {Language::TraditionalChinese, Language::Japanese}) {
        EXPECT_EQ(Text(TextId::DriveAlreadyLatest, language),
                  "This drive already has the latest firmware and does not need to be updated.");
        EXPECT_EQ(Text(TextId::NoticeRemoveDisc, language),
                  "1> Please REMOVE disc and close all applications before running this utility !\n");
        EXPECT_EQ(Text(TextId::PowerOffNotice, Language::Japanese), Text(TextId::PowerOffNotice, Language::English));
    }
    // Chinese runs get the English heading as well, trailing newline included.
    EXPECT_EQ(Text(TextId::DetectedDrives, Language::TraditionalChinese), "Detected drives :\n");
    // The arrow has no Japanese text of its own, so the English one is returned.
    EXPECT_EQ(Text(TextId::MainTo, Language::Japanese), "->");
}

}  // namespace
