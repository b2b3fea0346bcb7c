// The vendor commands of the drives' firmware (DF, F2, F3, FA, FD, CB, CC families), sent once
// each; the procedures that use them make their own retries.
#include <cstring>

#include "atapi/vendor_commands.h"

#include "atapi/atapi_device.h"

namespace atapi {
namespace {

using os::DataDirection;

constexpr std::uint32_t kVendorBlock = 128;

}  // namespace

bool VendorCommands::ReadExtendedRevision() {
    return device_.SendCdb(TemplateOf(CdbTemplate::ReadExtendedRevision), DataDirection::DataIn, 16);
}

bool VendorCommands::ReadFlashIdCommand() {
    return device_.SendCdb(TemplateOf(CdbTemplate::ReadFlashId), DataDirection::DataIn, kVendorBlock);
}

bool VendorCommands::PokeMemory(std::uint16_t address, std::uint8_t value) {
    Cdb cdb = TemplateOf(CdbTemplate::PokeMemory);
    // A field Put16 cannot place goes to RefuseCommand, whose result this call returns, so the
    // drive never gets a half-built command. The value sits in byte 9 and there is no data phase.
    if (!Put16(cdb, 7, address)) return device_.RefuseCommand(cdb);
    cdb[9] = value;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::ReadInfoBlock(std::uint8_t selector0, std::uint8_t selector1) {
    Cdb cdb = TemplateOf(CdbTemplate::ReadInfoBlock);
    cdb[7] = selector0;
    cdb[8] = selector1;
    return device_.SendCdb(cdb, DataDirection::DataIn, kVendorBlock);
}

bool VendorCommands::ReadFlashBlock(std::uint8_t memorySpace, std::uint32_t address) {
    Cdb cdb = TemplateOf(CdbTemplate::ReadFlashBlock);
    cdb[4] = memorySpace;
    // The memory space goes in byte 4 and the 24-bit address from byte 6. An address Put24 rejects
    // is refused, not sent.
    if (!Put24(cdb, 6, address)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataIn, kVendorBlock);
}

bool VendorCommands::ReadChallenge() {
    return device_.SendCdb(TemplateOf(CdbTemplate::ReadChallenge), DataDirection::DataIn, kVendorBlock);
}

bool VendorCommands::WriteResponse() {
    return device_.SendCdb(TemplateOf(CdbTemplate::WriteResponse), DataDirection::DataOut, kVendorBlock);
}

bool VendorCommands::ReadRegisters(std::uint32_t address) {
    Cdb cdb = TemplateOf(CdbTemplate::ReadRegisters);
    Put32(cdb, 5, address);
    return device_.SendCdb(cdb, DataDirection::DataIn, kVendorBlock);
}

bool VendorCommands::WriteRegister(std::uint32_t address, std::uint8_t value) {
    Cdb cdb = TemplateOf(CdbTemplate::WriteRegister);
    Put32(cdb, 5, address);
    cdb[9] = value;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::BeginCheckedDownload() {
    return device_.SendCdb(TemplateOf(CdbTemplate::BeginCheckedDownload), DataDirection::NoData, 0);
}

bool VendorCommands::WriteCheckedChunk(std::uint32_t offset, std::uint32_t length) {
    // The sum travels in the two bytes after the data.
    if (device_.PayloadBufferSize() < 2 || length > device_.PayloadBufferSize() - 2) return device_.RefuseCommand(TemplateOf(CdbTemplate::WriteCheckedChunk));
    std::uint8_t* payload = device_.PayloadBuffer();
    std::uint16_t sum = 0;
    // The sum adds bytes, wrapping at 16 bits, and is stored low byte first. For example, data
    // 0xFF, 0x02 gives 0x0101, so both trailing bytes are 0x01. The size check above keeps those
    // two bytes inside the payload buffer; it tests by subtraction so that length + 2 cannot wrap.
    for (std::uint32_t i = 0; i < length; ++i) sum = static_cast<std::uint16_t>(sum + payload[i]);
    payload[length] = static_cast<std::uint8_t>(sum);
    payload[length + 1] = static_cast<std::uint8_t>(sum >> 8);

    Cdb cdb = TemplateOf(CdbTemplate::WriteCheckedChunk);
    Put32(cdb, 2, offset);
    // The transfer length in bytes 8 and 9 and the data phase both count the two sum bytes.
    if (!Put16(cdb, 8, length + 2)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataOut, length + 2);
}

bool VendorCommands::FinishCheckedDownload(std::uint32_t totalSize) {
    Cdb cdb = TemplateOf(CdbTemplate::FinishCheckedDownload);
    Put32(cdb, 6, totalSize);
    cdb[11] = 1;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::UnlockTaggedDownload() {
    return device_.SendCdb(TemplateOf(CdbTemplate::UnlockTaggedDownload), DataDirection::NoData, 0);
}

bool VendorCommands::WriteTaggedChunk(std::uint16_t additiveSum, std::uint16_t rotatingSum, std::uint8_t chunkIndex,
                                   std::uint8_t chunkCount, std::uint32_t chunkLength) {
    Cdb cdb = TemplateOf(CdbTemplate::WriteTaggedChunk);
    // Both sums are placed twice, in bytes 1 to 4 and again in bytes 7 to 10. Between them sit the
    // chunk index in byte 5 and a constant 1 in byte 6, and the chunk count goes in byte 11.
    if (!Put16(cdb, 1, additiveSum) || !Put16(cdb, 3, rotatingSum)) return device_.RefuseCommand(cdb);
    cdb[5] = chunkIndex;
    cdb[6] = 1;
    if (!Put16(cdb, 7, additiveSum) || !Put16(cdb, 9, rotatingSum)) return device_.RefuseCommand(cdb);
    cdb[11] = chunkCount;
    return device_.SendCdb(cdb, DataDirection::DataOut, chunkLength);
}

bool VendorCommands::CbWriteBoot(std::uint32_t address, std::uint32_t length) {
    Cdb cdb = TemplateOf(CdbTemplate::CbWriteBoot);
    // CbWriteBoot and CbWriteMain share one layout, each from its own template: the 32-bit flash
    // address in bytes 2 to 5 and the 24-bit length in bytes 6 to 8. That length also sizes the
    // data phase.
    Put32(cdb, 2, address);
    if (!Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataOut, length);
}

bool VendorCommands::CbWriteMain(std::uint32_t address, std::uint32_t length) {
    Cdb cdb = TemplateOf(CdbTemplate::CbWriteMain);
    Put32(cdb, 2, address);
    if (!Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataOut, length);
}

bool VendorCommands::CbCommitBoot() {
    return device_.SendCdb(TemplateOf(CdbTemplate::CbCommitBoot), DataDirection::NoData, 0);
}

bool VendorCommands::CbProgramBlock(std::uint8_t block) {
    Cdb cdb = TemplateOf(CdbTemplate::CbProgramBlock);
    // The block number goes in byte 3, as it does in CbEraseBlock; the main-part downloads pass
    // blocks 3 to 29.
    cdb[3] = block;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CbEraseBlock(std::uint8_t block) {
    Cdb cdb = TemplateOf(CdbTemplate::CbEraseBlock);
    cdb[3] = block;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CcEnterFixedMode(std::uint8_t mode) {
    // The four fixed tags are tried in order, each with the same mode in byte 2, and the first one
    // the drive accepts ends the loop. False means all four were refused, and the command status
    // left behind is that of the last try.
    for (const CdbTemplate tag : {CdbTemplate::CcEnterFixedMode0, CdbTemplate::CcEnterFixedMode1,
                                  CdbTemplate::CcEnterFixedMode2, CdbTemplate::CcEnterFixedMode3}) {
        Cdb cdb = TemplateOf(tag);
        cdb[2] = mode;
        if (device_.SendCdb(cdb, DataDirection::NoData, 0)) return true;
    }
    return false;
}

bool VendorCommands::CcBootChecksum(std::uint16_t checksum) {
    Cdb cdb = TemplateOf(CdbTemplate::CcBootChecksum);
    if (!Put16(cdb, 2, checksum)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CcMainChecksum(std::uint16_t checksum) {
    Cdb cdb = TemplateOf(CdbTemplate::CcMainChecksum);
    if (!Put16(cdb, 2, checksum)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CcReadId(std::uint8_t* id) {
    if (!device_.SendCdb(TemplateOf(CdbTemplate::CcReadId), DataDirection::DataIn, 4)) return false;
    // The four bytes are copied only after success. A null id still lets the call report success.
    if (id != nullptr) std::memcpy(id, device_.ReplyBuffer(), 4);
    return true;
}

bool VendorCommands::CcReadMemory(std::uint32_t address, std::uint16_t length) {
    Cdb cdb = TemplateOf(CdbTemplate::CcReadMemory);
    // The 24-bit address fills bytes 3 to 5 and the 16-bit length fills bytes 7 and 8, which also
    // sizes the read. FixedTagDownload reads 4096 bytes at 0x20000 this way.
    if (!Put24(cdb, 3, address) || !Put16(cdb, 7, length)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataIn, length);
}

bool VendorCommands::CbWriteMemory(std::uint32_t address, const std::uint8_t* data, std::uint16_t length) {
    Cdb cdb = TemplateOf(CdbTemplate::CbWriteMemory);
    if (!Put24(cdb, 3, address) || !Put16(cdb, 7, length)) return device_.RefuseCommand(cdb);
    // The length is checked against the payload buffer before anything is moved. A null data
    // pointer sends what the payload buffer already holds. A pointer to that buffer itself skips
    // the copy, as in FixedTagDownload's guard-block write.
    if (length > device_.PayloadBufferSize()) return device_.RefuseCommand(cdb);
    if (data != nullptr && data != device_.PayloadBuffer()) std::memmove(device_.PayloadBuffer(), data, length);
    return device_.SendCdb(cdb, DataDirection::DataOut, length);
}

bool VendorCommands::CcEnterImageMode(std::uint8_t mode, const std::uint8_t* tag) {
    Cdb cdb = TemplateOf(CdbTemplate::CcEnterImageMode);
    cdb[2] = mode;
    // `tag` must point at four readable bytes, copied into bytes 4 to 7. The image-tag downloads
    // pass the four bytes at kMainTagOffset of a main part, or at kBootCodeLength for a boot part.
    std::memcpy(&cdb[4], tag, 4);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CcBootBlockChecksum(std::uint16_t checksum) {
    Cdb cdb = TemplateOf(CdbTemplate::CcBootBlockChecksum);
    if (!Put16(cdb, 2, checksum)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CcImageChecksum(std::uint16_t checksum, std::uint8_t mode) {
    Cdb cdb = TemplateOf(CdbTemplate::CcImageChecksum);
    if (!Put16(cdb, 2, checksum)) return device_.RefuseCommand(cdb);
    // Byte 9 is 4 plus the mode. ImageTagMainOnly sends mode 1 (byte 9 = 5) for the header sum and
    // mode 0 (byte 9 = 4) for the final sum.
    cdb[9] = static_cast<std::uint8_t>(4 + mode);
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CbEraseRange(bool bootArea, std::uint8_t block) {
    Cdb cdb = TemplateOf(CdbTemplate::CbEraseRange);
    // The boot and main areas differ by 0x10 in byte 1: 0x04 and 0x14 here, 0x01 and 0x11 for
    // writes, and 0x02 and 0x12 for programming.
    cdb[1] = bootArea ? 0x04 : 0x14;
    cdb[3] = block;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

bool VendorCommands::CbWriteRange(bool bootArea, std::uint32_t address, std::uint16_t wordChecksum,
                               std::uint32_t length) {
    Cdb cdb = TemplateOf(CdbTemplate::CbWriteRange);
    cdb[1] = bootArea ? 0x01 : 0x11;
    Put32(cdb, 2, address);
    if (!Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    cdb[9] = bootArea ? 1 : 0;
    // Only main-area writes carry the word checksum in bytes 10 and 11. A boot write leaves those
    // bytes as the template has them and sets byte 9 to 1; WriteBootBlock sends its sum apart
    // through CcBootBlockChecksum.
    if (!bootArea && !Put16(cdb, 10, wordChecksum)) return device_.RefuseCommand(cdb);
    return device_.SendCdb(cdb, DataDirection::DataOut, length);
}

bool VendorCommands::CbProgramRange(bool bootArea, std::uint32_t address, std::uint32_t length, bool last) {
    Cdb cdb = TemplateOf(CdbTemplate::CbProgramRange);
    cdb[1] = bootArea ? 0x02 : 0x12;
    Put32(cdb, 2, address);
    if (!Put24(cdb, 6, length)) return device_.RefuseCommand(cdb);
    cdb[9] = bootArea ? 1 : 0;
    // Byte 10 marks the last range. WriteMainBlocks always sets it, while WriteBootBlock passes
    // its `last` argument, which ImageTagDownload takes from keepMode.
    cdb[10] = last ? 1 : 0;
    return device_.SendCdb(cdb, DataDirection::NoData, 0);
}

}  // namespace atapi
