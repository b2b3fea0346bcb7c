// The standard commands (MMC, SPC): each copies its template, fills its own bytes and sends
// with a fixed direction and length.
#include "atapi/standard_commands.h"

#include "atapi/atapi_device.h"

namespace atapi {
namespace {

using os::DataDirection;

// Buffer chunk commands are sent up to this many times before giving up.
constexpr int kChunkAttempts = 3;

// Puts 1 or 0 at the given bit: Bit(true, 3) is 0x08, and Bit(false, 3) is 0.
std::uint8_t Bit(bool value, int position) { return static_cast<std::uint8_t>((value ? 1 : 0) << position); }

}  // namespace

bool StandardCommands::CloseTrackSession(bool immediate, std::uint8_t closeFunction, std::uint16_t track,
                                    std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::CloseTrackSession);
    cdb[1] = Bit(immediate, 0);
    // Only the low three bits of the close function are kept; any higher bits passed in are
    // dropped.
    cdb[2] = closeFunction & 0x07;
    // Whenever a Put helper fails, the command goes to RefuseCommand instead of being sent, and
    // its result is returned.
    if (!Put16(cdb, 4, track)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool StandardCommands::ReadDiscInformation(std::uint16_t allocation, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::ReadDiscInformation);
    if (!Put16(cdb, 7, allocation)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    // The allocation is both the CDB's length field and the transfer length, so the data-in size
    // matches what was asked for.
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::GetEventStatus(bool polled, std::uint8_t classRequest, std::uint16_t allocation,
                                 std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::GetEventStatus);
    cdb[1] = Bit(polled, 0);
    cdb[4] = classRequest;
    if (!Put16(cdb, 7, allocation)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::Inquiry(bool cmdDt, bool evpd, std::uint8_t page, std::uint8_t allocation, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::Inquiry);
    cdb[1] = Bit(cmdDt, 1) | Bit(evpd, 0);
    cdb[2] = page;
    // The allocation is a single byte, so at most 255 bytes come back.
    cdb[4] = allocation;
    cdb[5] = control;
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::ReadBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t offset,
                             std::uint32_t allocation, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::ReadBuffer);
    cdb[1] = mode;
    cdb[2] = bufferId;
    // Offset and allocation each take 24 bits, at bytes 3 and 6.
    if (!Put24(cdb, 3, offset) || !Put24(cdb, 6, allocation)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::StartStopUnit(bool immediate, std::uint8_t powerCondition, bool loadEject, bool start) {
    Cdb cdb = TemplateOf(CdbTemplate::StartStopUnit);
    cdb[1] = Bit(immediate, 0);
    // Byte 4 holds the power condition in the high nibble, LoEj at bit 1 and Start at bit 0.
    // loadEject with start false gives 0x02 (eject); with start true it gives 0x03 (load).
    cdb[4] = static_cast<std::uint8_t>((powerCondition & 0x0F) << 4) | Bit(loadEject, 1) | Bit(start, 0);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool StandardCommands::TestUnitReady() {
    // The template is sent as it stands, with no byte filled.
    return device_.SendCdb(TemplateOf(CdbTemplate::TestUnitReady), DataDirection::NoData, 0);
}

bool StandardCommands::PreventAllowMediumRemoval(bool persistent, bool prevent, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::PreventAllowMediumRemoval);
    cdb[4] = Bit(persistent, 1) | Bit(prevent, 0);
    cdb[5] = control;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool StandardCommands::GetConfiguration(std::uint8_t requestType, std::uint16_t startingFeature, std::uint16_t allocation,
                                   std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::GetConfiguration);
    cdb[1] = requestType & 0x03;
    if (!Put16(cdb, 2, startingFeature) || !Put16(cdb, 7, allocation)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::ModeSense10(bool disableBlockDescriptors, std::uint8_t pageControl, std::uint8_t pageCode,
                              std::uint16_t allocation, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::ModeSense10);
    cdb[1] = Bit(disableBlockDescriptors, 3);
    // Page control takes bits 6 and 7 and the page code the low six: pageControl 1 with page 0x2A
    // gives 0x6A.
    cdb[2] = static_cast<std::uint8_t>((pageControl & 0x03) << 6) | (pageCode & 0x3F);
    if (!Put16(cdb, 7, allocation)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    return device_.SendCdb(cdb, DataDirection::DataIn, allocation);
}

bool StandardCommands::ReadBufferChunk(std::uint32_t offset, std::uint32_t length) {
    // Mode, buffer ID and control come from the template. Only offset and length are filled, and
    // the read is retried like a write chunk.
    Cdb cdb = TemplateOf(CdbTemplate::ReadBufferChunk);
    if (!Put24(cdb, 3, offset) || !Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    return SendWithAttempts(cdb, DataDirection::DataIn, length, kChunkAttempts);
}

bool StandardCommands::WriteBufferChunk(std::uint32_t offset, std::uint32_t length, std::uint8_t control) {
    Cdb cdb = TemplateOf(CdbTemplate::WriteBufferChunk);
    if (!Put24(cdb, 3, offset) || !Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    cdb[9] = control;
    // A zero-length chunk goes with no data phase. ProfileDownload marks its last chunk with
    // control 0x7F and earlier ones with 0x00.
    const DataDirection direction = length == 0 ? DataDirection::NoData : DataDirection::DataOut;
    return SendWithAttempts(cdb, direction, length, kChunkAttempts);
}

bool StandardCommands::SendWithAttempts(const Cdb& cdb, os::DataDirection direction, std::uint32_t length,
                                        int attempts) {
    // The same CDB is resent unchanged, and the first success ends the loop. With attempts of 0 or
    // less, nothing is sent.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (device_.SendCdb(cdb, direction, length)) return true;
    }
    return false;
}

}  // namespace atapi
