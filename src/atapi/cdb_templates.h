/*
 * TemplateOf finds a command's row by the enumerator's value, so the table must list its rows in
 * enum order. A builder takes the copy TemplateOf returns and fills its fields with Put16, Put24
 * or Put32. It must check the bool that Put16 and Put24 return before it sends the CDB. WithTag
 * and FixedMode run at compile time, so a template with a guard tag costs nothing at run time.
 */
#pragma once
// The command vocabulary towards the drives: one 12-byte CDB template per command, and the
// big-endian put helpers the builders fill their variable bytes with. A builder copies its
// template, overwrites only its own fields and sends it; every byte not filled keeps the
// template's value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "atapi/guard_tags.h"

namespace atapi {

using Cdb = std::array<std::uint8_t, 12>;

// Count is not a command: it sizes kCdbTemplates. A new command needs its enumerator before Count
// and its row at the same position in the table.
enum class CdbTemplate : std::uint8_t {
    // Standard commands.
    CloseTrackSession,
    ReadDiscInformation,
    GetEventStatus,
    Inquiry,
    ReadBuffer,
    StartStopUnit,
    TestUnitReady,
    PreventAllowMediumRemoval,
    ReadBufferChunk,
    GetConfiguration,
    ModeSense10,
    WriteBufferChunk,
    WriteBufferBank,
    // Vendor commands.
    ReadExtendedRevision,
    ReadFlashId,
    PokeMemory,
    ReadInfoBlock,
    ReadFlashBlock,
    ReadChallenge,
    WriteResponse,
    ReadRegisters,
    WriteRegister,
    BeginCheckedDownload,
    WriteCheckedChunk,
    FinishCheckedDownload,
    UnlockTaggedDownload,
    WriteTaggedChunk,
    CbWriteBoot,
    CbWriteMain,
    CbCommitBoot,
    CbProgramBlock,
    CbEraseBlock,
    CcEnterFixedMode0,
    CcEnterFixedMode1,
    CcEnterFixedMode2,
    CcEnterFixedMode3,
    CcBootChecksum,
    CcMainChecksum,
    CcReadId,
    CcReadMemory,
    CbWriteMemory,
    CcEnterImageMode,
    CcBootBlockChecksum,
    CcImageChecksum,
    CbEraseRange,
    CbWriteRange,
    CbProgramRange,
    Count
};

// TemplateOf picks a row by its position and never reads id. A row whose id disagrees with its
// position hands out another command's bytes without any error.
struct CdbTemplateRow {
    CdbTemplate id;
    Cdb bytes;
};

namespace cdb_detail {

// `base` with a 4-character guard tag at bytes `at` .. `at` + 3.
constexpr Cdb WithTag(Cdb base, std::size_t at, std::string_view tag) {
    // Reads tag[0] to tag[3] without checking the tag's size, so every tag must have at least four
    // characters and at + 3 must stay below 12. UnlockTaggedDownload uses bytes 2 to 5 and
    // FixedMode uses bytes 4 to 7.
    for (std::size_t i = 0; i < 4; ++i) base[at + i] = static_cast<std::uint8_t>(tag[i]);
    return base;
}

constexpr Cdb FixedMode(std::size_t tag) {
    // The four fixed-mode templates share every byte except the tag at bytes 4 to 7, which comes
    // from guard_tags::kFixedMode at index 0 to 3.
    return WithTag({0xCC, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}, 4, guard_tags::kFixedMode[tag]);
}

}  // namespace cdb_detail

// One row per command, in the order of CdbTemplate.
inline constexpr std::array<CdbTemplateRow, static_cast<std::size_t>(CdbTemplate::Count)> kCdbTemplates = {{
    {.id = CdbTemplate::CloseTrackSession, .bytes = {0x5B}},
    {.id = CdbTemplate::ReadDiscInformation, .bytes = {0x51}},
    {.id = CdbTemplate::GetEventStatus, .bytes = {0x4A}},
    {.id = CdbTemplate::Inquiry, .bytes = {0x12}},
    {.id = CdbTemplate::ReadBuffer, .bytes = {0x3C}},
    {.id = CdbTemplate::StartStopUnit, .bytes = {0x1B}},
    {.id = CdbTemplate::TestUnitReady, .bytes = {0x00}},
    {.id = CdbTemplate::PreventAllowMediumRemoval, .bytes = {0x1E}},
    {.id = CdbTemplate::ReadBufferChunk, .bytes = {0x3C, 0x01, 0x01}},
    {.id = CdbTemplate::GetConfiguration, .bytes = {0x46}},
    {.id = CdbTemplate::ModeSense10, .bytes = {0x5A}},
    {.id = CdbTemplate::WriteBufferChunk, .bytes = {0x3B, 0x05, 0x01}},
    {.id = CdbTemplate::WriteBufferBank, .bytes = {0x3B, 0x05, 0x01}},
    {.id = CdbTemplate::ReadExtendedRevision, .bytes = {0xF3, 0x0E, 0x02}},
    {.id = CdbTemplate::ReadFlashId, .bytes = {0xDF, 0x11}},
    {.id = CdbTemplate::PokeMemory, .bytes = {0xDF, 0x8A}},
    {.id = CdbTemplate::ReadInfoBlock, .bytes = {0xDF, 0x89}},
    {.id = CdbTemplate::ReadFlashBlock, .bytes = {0xDF, 0x83}},
    {.id = CdbTemplate::ReadChallenge, .bytes = {0xDF, 0x00, 0x0A, 0x00}},
    {.id = CdbTemplate::WriteResponse, .bytes = {0xDF, 0x00, 0x0A, 0x01}},
    {.id = CdbTemplate::ReadRegisters, .bytes = {0xDF, 0x03, 0x00, 0x00, 0x01}},
    {.id = CdbTemplate::WriteRegister, .bytes = {0xDF, 0x04, 0x00, 0x00, 0x01}},
    {.id = CdbTemplate::BeginCheckedDownload, .bytes = {0xF2, 0x01}},
    {.id = CdbTemplate::WriteCheckedChunk, .bytes = {0xF2, 0x03}},
    {.id = CdbTemplate::FinishCheckedDownload, .bytes = {0xF2, 0x04}},
    {.id = CdbTemplate::UnlockTaggedDownload, .bytes = cdb_detail::WithTag({0xFD, 0xF1}, 2, guard_tags::kTaggedUnlock)},
    {.id = CdbTemplate::WriteTaggedChunk, .bytes = {0xFA}},
    {.id = CdbTemplate::CbWriteBoot, .bytes = {0xCB, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
    {.id = CdbTemplate::CbWriteMain, .bytes = {0xCB, 0x01}},
    {.id = CdbTemplate::CbCommitBoot, .bytes = {0xCB, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00}},
    {.id = CdbTemplate::CbProgramBlock, .bytes = {0xCB, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {.id = CdbTemplate::CbEraseBlock, .bytes = {0xCB, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {.id = CdbTemplate::CcEnterFixedMode0, .bytes = cdb_detail::FixedMode(0)},
    {.id = CdbTemplate::CcEnterFixedMode1, .bytes = cdb_detail::FixedMode(1)},
    {.id = CdbTemplate::CcEnterFixedMode2, .bytes = cdb_detail::FixedMode(2)},
    {.id = CdbTemplate::CcEnterFixedMode3, .bytes = cdb_detail::FixedMode(3)},
    {.id = CdbTemplate::CcBootChecksum, .bytes = {0xCC, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00}},
    {.id = CdbTemplate::CcMainChecksum, .bytes = {0xCC, 0x04, 0x00, 0x00, 0x00, 0x00, 0x1B}},
    {.id = CdbTemplate::CcReadId, .bytes = {0xCC, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}},
    {.id = CdbTemplate::CcReadMemory, .bytes = {0xCC, 0x00}},
    {.id = CdbTemplate::CbWriteMemory, .bytes = {0xCB, 0x00}},
    {.id = CdbTemplate::CcEnterImageMode, .bytes = {0xCC, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {.id = CdbTemplate::CcBootBlockChecksum, .bytes = {0xCC, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
    {.id = CdbTemplate::CcImageChecksum, .bytes = {0xCC, 0x06}},
    {.id = CdbTemplate::CbEraseRange, .bytes = {0xCB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {.id = CdbTemplate::CbWriteRange, .bytes = {0xCB}},
    {.id = CdbTemplate::CbProgramRange, .bytes = {0xCB}},
}};

// The index is the enumerator's underlying value, so passing Count would read one row past the
// table. The result is a copy that a builder can overwrite without touching the table. A row that
// lists fewer than 12 bytes, such as Inquiry's single byte, comes back with zeros in the rest from
// aggregate initialisation.
constexpr Cdb TemplateOf(CdbTemplate id) { return kCdbTemplates[static_cast<std::size_t>(id)].bytes; }

// Big-endian fields of a CDB. A 16- or 24-bit field refuses a value it cannot hold and leaves
// the CDB as it was, so a builder never sends a truncated length or address (65536 would go out
// as 0): the builder then refuses its command.
[[nodiscard]] constexpr bool Put16(Cdb& cdb, std::size_t at, std::uint32_t value) {
    // For example, 0x12345 is above 0xFFFF, so the function returns false and cdb[at] and cdb[at +
    // 1] keep their previous bytes.
    if (value > 0xFFFFu) return false;
    // The high byte goes first: 0x1234 puts 0x12 at cdb[at] and 0x34 at cdb[at + 1]. Nothing
    // checks that at + 1 is below 12.
    cdb[at] = static_cast<std::uint8_t>(value >> 8);
    cdb[at + 1] = static_cast<std::uint8_t>(value);
    return true;
}
[[nodiscard]] constexpr bool Put24(Cdb& cdb, std::size_t at, std::uint32_t value) {
    // 0xFFFFFF (16777215) is the largest value accepted; 16777216 returns false and leaves all
    // three bytes as they were.
    if (value > 0xFFFFFFu) return false;
    cdb[at] = static_cast<std::uint8_t>(value >> 16);
    cdb[at + 1] = static_cast<std::uint8_t>(value >> 8);
    cdb[at + 2] = static_cast<std::uint8_t>(value);
    return true;
}
// Put32 has nothing to refuse, because every uint32_t fits in four bytes. Its caller must still
// keep at + 3 below 12.
constexpr void Put32(Cdb& cdb, std::size_t at, std::uint32_t value) {
    cdb[at] = static_cast<std::uint8_t>(value >> 24);
    cdb[at + 1] = static_cast<std::uint8_t>(value >> 16);
    cdb[at + 2] = static_cast<std::uint8_t>(value >> 8);
    cdb[at + 3] = static_cast<std::uint8_t>(value);
}

}  // namespace atapi
