#pragma once
// The vendor commands of the drives' firmware (DF, F2, F3, FA, FD, CB, CC families), one attempt
// each, sent through a drive object: its reply and payload buffers carry their data, and its
// command status their outcome. The procedures that use them make their own retries.

#include <cstdint>

namespace atapi {

class AtapiDevice;

class VendorCommands {
public:
    explicit VendorCommands(AtapiDevice& device) : device_(device) {}

    bool ReadExtendedRevision();
    bool ReadFlashIdCommand();  // DF 11, 128 bytes in
    bool PokeMemory(std::uint16_t address, std::uint8_t value);
    bool ReadInfoBlock(std::uint8_t selector0 = 0, std::uint8_t selector1 = 0);
    // DF 83: 128 bytes of a memory space from `address`; the flash is memory space 0xFF.
    bool ReadFlashBlock(std::uint8_t memorySpace, std::uint32_t address);
    bool ReadChallenge();
    bool WriteResponse();
    bool ReadRegisters(std::uint32_t address);
    bool WriteRegister(std::uint32_t address, std::uint8_t value);
    bool BeginCheckedDownload();
    // Sends `length` payload bytes followed by their 16-bit byte sum (low byte first).
    bool WriteCheckedChunk(std::uint32_t offset, std::uint32_t length);
    bool FinishCheckedDownload(std::uint32_t totalSize);
    bool UnlockTaggedDownload();
    bool WriteTaggedChunk(std::uint16_t additiveSum, std::uint16_t rotatingSum, std::uint8_t chunkIndex,
                          std::uint8_t chunkCount, std::uint32_t chunkLength);
    bool CbWriteBoot(std::uint32_t address, std::uint32_t length);
    bool CbWriteMain(std::uint32_t address, std::uint32_t length);
    bool CbCommitBoot();
    bool CbProgramBlock(std::uint8_t block);
    bool CbEraseBlock(std::uint8_t block);
    // Tries the four fixed-mode tags in order until one is accepted.
    bool CcEnterFixedMode(std::uint8_t mode);
    bool CcBootChecksum(std::uint16_t checksum);
    bool CcMainChecksum(std::uint16_t checksum);
    // Four bytes in, also copied to `id`.
    bool CcReadId(std::uint8_t* id);
    bool CcReadMemory(std::uint32_t address, std::uint16_t length);
    // `data` is copied into the payload buffer first unless it already lies there.
    bool CbWriteMemory(std::uint32_t address, const std::uint8_t* data, std::uint16_t length);
    bool CcEnterImageMode(std::uint8_t mode, const std::uint8_t* tag);
    bool CcBootBlockChecksum(std::uint16_t checksum);
    bool CcImageChecksum(std::uint16_t checksum, std::uint8_t mode);
    bool CbEraseRange(bool bootArea, std::uint8_t block);
    // Main-area chunks carry their word checksum in bytes 10..11.
    bool CbWriteRange(bool bootArea, std::uint32_t address, std::uint16_t wordChecksum, std::uint32_t length);
    bool CbProgramRange(bool bootArea, std::uint32_t address, std::uint32_t length, bool last);

private:
    AtapiDevice& device_;
};

}  // namespace atapi
