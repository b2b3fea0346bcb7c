#pragma once
// The serial flash chip behind a drive's controller in flash mode: its identification against
// the chip table, the opcodes by chip type, the status-register helpers, the erase, and the
// block-wise programming of the firmware image with a read-back of every block.
//
// Every chip command goes through the controller's transfer buffer: the opcode at position 0,
// the address at 1 to 3 (most significant first), data from 4; a transaction sends the first
// `send` bytes and stores the `receive` bytes that come back right after them. Failures of single
// transactions and status waits that run out are not reported: the read-back of each block
// decides whether the firmware was written.

#include <cstdint>
#include <functional>
#include <vector>

#include "atapi/hi_timer.h"
#include "lowlevel/flash_mode_link.h"
#include "lowlevel/serial_flash_result.h"
#include "lowlevel/serial_flash_state.h"
#include "lowlevel/wait_timings.h"
#include "os/clock.h"

namespace lowlevel {

enum class SerialCommand {
    WriteEnable,
    WriteDisable,
    ReadStatus,
    WriteStatus,
    Read,
    FastRead,
    EnableWriteStatus,
    PageProgram,
    ChipErase,
    AaiFirst,  // the AAI command that carries the address
    AaiNext,   // the AAI commands for the following bytes
    AaiWord,   // AAI by two-byte words, first and following commands alike
};

class SerialFlash {
public:
    SerialFlash(FlashModeLink& link, SerialFlashState& state, os::Clock& clock);

    // Receives the percentage of the image programmed (0 to 100) as programming goes on.
    void SetProgressCallback(std::function<void(int)> progress) { progress_ = std::move(progress); }

    // True when the chip type has an opcode for `command`; it becomes the prepared opcode. False
    // leaves the prepared opcode as it was.
    bool PrepareCommand(SerialCommand command);

    bool WriteEnable();
    std::uint8_t ReadStatus();
    // True when the whole status byte equalled `expected` within `limitSeconds`.
    bool WaitStatus(std::uint8_t expected, double limitSeconds = kStatusWaitSeconds);
    // Writes the status register and returns the status read afterwards.
    std::uint8_t WriteStatus(std::uint8_t value);

    // Reads the chip's maker and device with each identification opcode in turn and looks the
    // pair up in the chip table; true when a row was found (it is copied into the state).
    bool Identify();
    // Erases a serial chip (a parallel row's chip is left as it is); false only for a chip type
    // without an erase.
    bool Erase();
    // Erases, then programs the state's image block by block, reading every block back. On
    // failure ResultCode() says why.
    bool Program();

    // Reads the identified chip whole (its table row's size), block by block with the read-back's
    // command, into `contents`.
    void ReadChip(std::vector<std::uint8_t>& contents);

    SerialResult ResultCode() const { return result_; }
    // The chip address of the first byte that read back different (after ReadBackDiffers).
    std::uint32_t MismatchAddress() const { return mismatchAddress_; }

private:
    bool Send(std::uint16_t send, std::uint16_t receive);
    // Prepares `command`, puts its opcode at position 0 and runs the transaction.
    bool SendCommand(SerialCommand command, std::uint16_t send, std::uint16_t receive);
    void PutAddress(std::uint32_t address);
    void PutCommand(SerialCommand command, std::uint32_t address);
    bool WaitNotBusy();
    bool PollStatus(const std::function<bool(std::uint8_t)>& done, double limitSeconds);
    void SendStatusWrite(std::uint8_t value);
    void EraseSectors(std::uint32_t chipSize, std::uint32_t step, std::uint8_t opcode);
    void ChipEraseTail();
    bool HasProgramPath() const;
    bool ProgramsWords() const;
    bool IsAaiPair(std::uint8_t device) const;
    void WriteBlockByPages(std::uint32_t address, const std::uint8_t* block);
    void WriteBlockByAai(std::uint32_t address, const std::uint8_t* block);
    void ReadBack(SerialCommand command, std::uint32_t address, std::uint16_t dummyBytes);
    void Report(int percent);

    FlashModeLink& link_;
    SerialFlashState& state_;
    os::Clock& clock_;
    atapi::HiTimer timer_;
    std::function<void(int)> progress_;
    SerialResult result_ = SerialResult::Success;
    std::uint32_t mismatchAddress_ = 0;
};

}  // namespace lowlevel
