/*
 * Drives a serial flash chip through the FlashModeLink transfer buffer. PrepareCommand turns a
 * command into the opcode for the identified chip type, SendCommand and Send write that opcode and
 * run one transaction, and the status helpers poll the status byte between steps. Identify must
 * run first: it fills in the chip type and table row that every later opcode choice, erase path
 * and size depends on. Program then erases the chip, writes each block by pages or by SST auto
 * address increment, and reads it back into the verify buffer for comparison; ReadChip reuses the
 * same read-back. All chip state lives in the caller's SerialFlashState.
 */
#include "lowlevel/serial_flash.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lowlevel {
namespace {

// The status byte with every bit clear; WaitStatus compares it as a whole byte.
constexpr std::uint8_t kIdle = 0x00;
constexpr std::uint8_t kWriteEnabled = 0x02;  // latch set, not busy, no protection bits
constexpr std::uint8_t kBusyBit = 0x01;
constexpr std::uint8_t kSstMaker = 0xBF;
constexpr std::uint8_t kSectorEraseOpcode = 0xD8;
// Used as the size of a table row whose size is zero, and as the step of a sector erase whose row
// has no block size.
constexpr std::uint32_t kSizeOfSizelessRow = 0x10000;
// SST parts of this size program by words with AAI and are erased block by block.
constexpr std::uint32_t kWordAaiChipSize = 2 * 1024 * 1024;
constexpr std::uint16_t kDataAt = 4;                          // buffer position of the first data byte
// Tried in this order on each of the two identification passes.
constexpr std::array<std::uint8_t, 4> kIdOpcodes = {0x90, 0xAB, 0x15, 0x9F};

}  // namespace

SerialFlash::SerialFlash(FlashModeLink& link, SerialFlashState& state, os::Clock& clock)
    : link_(link), state_(state), clock_(clock), timer_(clock) {}

bool SerialFlash::PrepareCommand(SerialCommand command) {
    const SerialChipType type = state_.chipType;
    const bool sst = type == SerialChipType::Sst;
    std::uint8_t opcode = 0;
    switch (command) {
        case SerialCommand::WriteEnable: opcode = 0x06; break;
        case SerialCommand::WriteDisable: opcode = 0x04; break;
        case SerialCommand::ReadStatus: opcode = 0x05; break;
        case SerialCommand::WriteStatus: opcode = 0x01; break;
        case SerialCommand::Read: opcode = 0x03; break;
        case SerialCommand::FastRead: opcode = 0x0B; break;
        case SerialCommand::EnableWriteStatus:
            if (!sst) return false;
            opcode = 0x50;
            break;
        case SerialCommand::PageProgram:
            switch (type) {
                case SerialChipType::Generic:
                case SerialChipType::Winbond:
                case SerialChipType::Spansion:
                case SerialChipType::Pmc:
                case SerialChipType::Macronix: opcode = 0x02; break;
                case SerialChipType::None:
                case SerialChipType::Sst:
                case SerialChipType::Atmel: return false;
            }
            break;
        case SerialCommand::ChipErase:
            switch (type) {
                case SerialChipType::Sst: opcode = 0x60; break;
                case SerialChipType::Spansion:
                case SerialChipType::Macronix: opcode = 0xC7; break;
                case SerialChipType::None:
                case SerialChipType::Generic:
                case SerialChipType::Atmel:
                case SerialChipType::Winbond:
                case SerialChipType::Pmc: return false;
            }
            break;
        // The first AAI opcode is 0xAD for SST devices 0x8D and 0x8E and 0xAF otherwise. The
        // following ones use 0xAD only for 0x8E, so 0x8D starts with 0xAD and continues with 0xAF.
        case SerialCommand::AaiFirst: opcode = IsAaiPair(0x8D) || IsAaiPair(0x8E) ? 0xAD : 0xAF; break;
        case SerialCommand::AaiNext: opcode = IsAaiPair(0x8E) ? 0xAD : 0xAF; break;
        case SerialCommand::AaiWord:
            if (!sst) return false;
            opcode = 0xAD;
            break;
    }
    // Reached only when an opcode was chosen, so a refused command keeps the previous one.
    state_.preparedOpcode = opcode;
    return true;
}

bool SerialFlash::IsAaiPair(std::uint8_t device) const {
    return state_.chipRow.maker == kSstMaker && state_.chipRow.device == device;
}

bool SerialFlash::Send(std::uint16_t send, std::uint16_t receive) {
    // The link takes the receive length first; the transaction runs only when the lengths were
    // accepted.
    return link_.SetTransferLengths(receive, send) && link_.RunTransaction();
}

bool SerialFlash::SendCommand(SerialCommand command, std::uint16_t send, std::uint16_t receive) {
    if (!PrepareCommand(command)) return false;
    if (!link_.WriteBufferByte(0, state_.preparedOpcode)) return false;
    return Send(send, receive);
}

void SerialFlash::PutAddress(std::uint32_t address) {
    link_.WriteBufferByte(1, static_cast<std::uint8_t>(address >> 16));
    link_.WriteBufferByte(2, static_cast<std::uint8_t>(address >> 8));
    link_.WriteBufferByte(3, static_cast<std::uint8_t>(address));
}

bool SerialFlash::WriteEnable() { return SendCommand(SerialCommand::WriteEnable, 1, 0); }

std::uint8_t SerialFlash::ReadStatus() {
    // The transaction's outcome is not checked, so a failed read returns whatever byte 1 of the
    // buffer held.
    SendCommand(SerialCommand::ReadStatus, 1, 1);
    return link_.ReadBufferByte(1);
}

bool SerialFlash::WaitStatus(std::uint8_t expected, double limitSeconds) {
    return PollStatus([expected](std::uint8_t status) { return status == expected; }, limitSeconds);
}

// A bounded wait for the busy bit to clear: a chip that stays busy does not hold the update.
bool SerialFlash::WaitNotBusy() {
    return PollStatus([](std::uint8_t status) { return (status & kBusyBit) == 0; }, kStatusWaitSeconds);
}

// Polls the status in short sleeps, so the thread stays idle while the chip works.
bool SerialFlash::PollStatus(const std::function<bool(std::uint8_t)>& done, double limitSeconds) {
    timer_.Start(true);
    std::uint64_t sleptMilliseconds = 0;
    for (;;) {
        if (done(ReadStatus())) return true;
        // Without a high-resolution counter, the elapsed time is the sum of the sleeps and leaves
        // out the time the status reads take.
        const double elapsed = timer_.HasCounter() ? timer_.RunningSeconds() : sleptMilliseconds / 1000.0;
        // At least one status read happens, and the loop gives up only after a failed test finds
        // the limit passed.
        if (elapsed > limitSeconds) return false;
        atapi::PumpMessages();
        clock_.Sleep(kStatusPollMilliseconds);
        sleptMilliseconds += kStatusPollMilliseconds;
    }
}

void SerialFlash::SendStatusWrite(std::uint8_t value) {
    PrepareCommand(SerialCommand::WriteStatus);
    link_.WriteBufferByte(0, state_.preparedOpcode);
    link_.WriteBufferByte(1, value);
    Send(2, 0);
}

std::uint8_t SerialFlash::WriteStatus(std::uint8_t value) {
    // SST parts need the enable-write-status command before a status write; other types take a
    // plain write enable.
    if (state_.chipType == SerialChipType::Sst) {
        SendCommand(SerialCommand::EnableWriteStatus, 1, 0);
    } else {
        WriteEnable();
    }
    timer_.WaitMilliseconds(1);
    SendStatusWrite(value);
    timer_.WaitMilliseconds(30);
    return ReadStatus();
}

bool SerialFlash::Identify() {
    SendCommand(SerialCommand::WriteDisable, 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::uint8_t opcode : kIdOpcodes) {
            link_.WriteBufferByte(0, opcode);
            std::uint8_t maker = 0;
            std::uint8_t device = 0;
            // The first pass sends the opcode with a zero address and takes the maker and device
            // from buffer bytes 4 and 5. The second pass sends the opcode alone and takes bytes 1
            // and 3.
            if (pass == 0) {
                PutAddress(0);
                Send(4, 5);
                maker = link_.ReadBufferByte(4);
                device = link_.ReadBufferByte(5);
            } else {
                Send(1, 4);
                maker = link_.ReadBufferByte(1);
                device = link_.ReadBufferByte(3);
            }
            // Set from the maker even when no table row matches, so a failed identification leaves
            // the type of the last maker read.
            state_.chipType = ChipTypeOfMaker(maker);
            // A byte of 0xFF is an undriven line, never an ID; the last matching row wins.
            for (const SerialFlashChip& row : SerialFlashTable) {
                if (maker == 0xFF || device == 0xFF || row.maker != maker || row.device != device) continue;
                state_.chipRow = row;
                if (state_.chipRow.size == 0) state_.chipRow.size = kSizeOfSizelessRow;
                state_.chipFound = true;
            }
            // Stops at the first opcode that matched a row; after both passes without a match, the
            // chip is not identified.
            if (state_.chipFound) return true;
        }
    }
    return false;
}

bool SerialFlash::Erase() {
    // A row of any other kind counts as erased without the chip being touched.
    if (state_.chipRow.kind != static_cast<std::uint8_t>(SerialFlashKind::Serial)) return true;
    switch (state_.chipType) {
        case SerialChipType::Generic:
            WriteStatus(0);
            EraseSectors(state_.chipRow.size, state_.chipRow.blockSize, kSectorEraseOpcode);
            return true;
        case SerialChipType::Sst:
        case SerialChipType::Macronix:
            // The status register is cleared twice: once through WriteStatus with its pauses, then
            // by a direct write, after another enable-write-status on SST parts.
            WriteStatus(0);
            if (state_.chipType == SerialChipType::Sst) SendCommand(SerialCommand::EnableWriteStatus, 1, 0);
            SendStatusWrite(0);
            WaitStatus(kIdle);
            // Only the 2 MiB SST parts are erased sector by sector; other SST parts and Macronix
            // parts get a whole-chip erase.
            if (ProgramsWords()) {
                EraseSectors(state_.chipRow.size, state_.chipRow.blockSize, kSectorEraseOpcode);
            } else {
                ChipEraseTail();
            }
            return true;
        case SerialChipType::Winbond:
        case SerialChipType::Pmc:
            WaitNotBusy();
            WriteEnable();
            SendStatusWrite(0);
            WaitNotBusy();
            WriteEnable();
            WaitStatus(kWriteEnabled);
            // The whole-chip erase opcode is written directly because PrepareCommand has no chip
            // erase for these types.
            link_.WriteBufferByte(0, 0xC7);
            Send(1, 0);
            WaitStatus(kIdle, kChipEraseWaitSeconds);
            return true;
        case SerialChipType::Spansion:
            ChipEraseTail();
            return true;
        case SerialChipType::None:
        case SerialChipType::Atmel:
            // Program turns this false into ChipNotErasable.
            return false;
    }
    return false;
}

void SerialFlash::ChipEraseTail() {
    // Enable, a short pause and a wait for the latch, then the erase and a wait for idle under the
    // longer chip-erase limit.
    WriteEnable();
    timer_.WaitMilliseconds(1);
    WaitStatus(kWriteEnabled);
    SendCommand(SerialCommand::ChipErase, 1, 0);
    WaitStatus(kIdle, kChipEraseWaitSeconds);
}

// Sector by sector up to the chip size of the table row; a row without a block size is erased
// in 64 KiB steps rather than looping for ever.
void SerialFlash::EraseSectors(std::uint32_t chipSize, std::uint32_t step, std::uint8_t opcode) {
    if (step == 0) step = kSizeOfSizelessRow;
    // A 2 MiB chip with a 64 KiB step gets sector erases at 0, 0x10000, and so on up to 0x1F0000:
    // 32 commands in all.
    for (std::uint32_t address = 0; address < chipSize; address += step) {
        WriteEnable();
        WaitStatus(kWriteEnabled);
        link_.WriteBufferByte(0, opcode);
        PutAddress(address);
        Send(4, 0);
        WaitStatus(kIdle);
        if (chipSize - address <= step) break;  // the next step would wrap past 4 GiB
    }
}

// Checked after Erase because Erase returns true for a row that is not serial, whatever the chip
// type.
bool SerialFlash::HasProgramPath() const {
    switch (state_.chipType) {
        case SerialChipType::Generic:
        case SerialChipType::Sst:
        case SerialChipType::Winbond:
        case SerialChipType::Spansion:
        case SerialChipType::Pmc:
        case SerialChipType::Macronix: return true;
        case SerialChipType::None:
        case SerialChipType::Atmel: return false;
    }
    return false;
}

void SerialFlash::Report(int percent) {
    if (progress_) progress_(percent);
}

bool SerialFlash::Program() {
    // Each run starts as a success, so an earlier code does not carry over.
    result_ = SerialResult::Success;
    // Erasing and then having nothing to write would leave the drive without firmware.
    if (state_.image == nullptr || state_.imageLength == 0) {
        result_ = SerialResult::NoImage;
        return false;
    }
    // A chip type that cannot be programmed must not report an update that never happened.
    if (!Erase() || !HasProgramPath()) {
        result_ = SerialResult::ChipNotErasable;
        return false;
    }
    const std::uint32_t blockSize = state_.blockSize;
    // ReadBack fills this buffer by index, so it is sized to the block before the first read.
    state_.verifyBuffer.assign(blockSize, 0);
    state_.writePosition = 0;
    std::uint32_t address = 0;
    Report(0);
    std::vector<std::uint8_t> block(blockSize);
    while (state_.writePosition < state_.imageLength) {
        // A last partial block goes out padded with the erased value, so the whole image is
        // written and checked.
        const std::uint32_t count = std::min(blockSize, state_.imageLength - state_.writePosition);
        std::fill(block.begin(), block.end(), std::uint8_t{0xFF});
        std::copy_n(state_.image + state_.writePosition, count, block.begin());
        // SST chips are written by AAI and read back with a fast read and one dummy byte; all
        // other types use page program and a plain read.
        if (state_.chipType == SerialChipType::Sst) {
            WriteBlockByAai(address, block.data());
            ReadBack(SerialCommand::FastRead, address, 1);
        } else {
            WriteBlockByPages(address, block.data());
            ReadBack(SerialCommand::Read, address, 0);
        }
        // Only the count bytes taken from the image are compared; the first difference ends the
        // update.
        const auto differs = std::mismatch(block.begin(), block.begin() + count, state_.verifyBuffer.begin());
        if (differs.first != block.begin() + count) {
            // A difference at byte 5 of the block at 0x200 gives 0x205.
            mismatchAddress_ = address + static_cast<std::uint32_t>(differs.first - block.begin());
            result_ = SerialResult::ReadBackDiffers;
            return false;
        }
        address += blockSize;
        state_.writePosition += count;
        // Computed in 64 bits so that writePosition times 100 cannot overflow on a large image;
        // 3000 of 6000 bytes gives 50.
        Report(static_cast<int>(std::uint64_t{state_.writePosition} * 100 / state_.imageLength));
    }
    return true;
}

// Puts the opcode of `command` and `address` in front of the command's data.
void SerialFlash::PutCommand(SerialCommand command, std::uint32_t address) {
    PrepareCommand(command);
    link_.WriteBufferByte(0, state_.preparedOpcode);
    PutAddress(address);
}

void SerialFlash::WriteBlockByPages(std::uint32_t address, const std::uint8_t* block) {
    WriteEnable();
    WaitStatus(kWriteEnabled);
    PutCommand(SerialCommand::PageProgram, address);
    // The whole block goes out in one transaction of kDataAt plus blockSize bytes, and that total
    // must fit in 16 bits.
    for (std::uint16_t i = 0; i < state_.blockSize; ++i) link_.WriteBufferByte(kDataAt + i, block[i]);
    Send(static_cast<std::uint16_t>(kDataAt + state_.blockSize), 0);
    WaitStatus(kIdle);
}

bool SerialFlash::ProgramsWords() const {
    return state_.chipType == SerialChipType::Sst && state_.chipRow.size == kWordAaiChipSize;
}

// The first command carries the address, each following one only its data: a byte per command,
// or a word on the 2 MiB SST parts.
void SerialFlash::WriteBlockByAai(std::uint32_t address, const std::uint8_t* block) {
    const bool words = ProgramsWords();
    const std::uint16_t perCommand = words ? 2 : 1;
    WriteEnable();
    WaitStatus(kWriteEnabled);
    PutCommand(words ? SerialCommand::AaiWord : SerialCommand::AaiFirst, address);
    for (std::uint16_t i = 0; i < perCommand; ++i) link_.WriteBufferByte(kDataAt + i, block[i]);
    Send(kDataAt + perCommand, 0);
    // The following commands carry only the opcode and their data from position 1. A 256-byte
    // block takes 255 byte commands, or 127 word commands on the 2 MiB SST parts.
    PrepareCommand(words ? SerialCommand::AaiWord : SerialCommand::AaiNext);
    for (std::uint32_t i = perCommand; i < state_.blockSize; i += perCommand) {
        link_.WriteBufferByte(0, state_.preparedOpcode);
        for (std::uint16_t j = 0; j < perCommand; ++j) link_.WriteBufferByte(1 + j, block[i + j]);
        Send(1 + perCommand, 0);
    }
    // Write disable ends the AAI sequence before the wait for an idle status.
    SendCommand(SerialCommand::WriteDisable, 1, 0);
    WaitStatus(kIdle);
}

// Reads the block at `address` back into the verify buffer; a fast read's dummy byte comes first.
void SerialFlash::ReadChip(std::vector<std::uint8_t>& contents) {
    contents.clear();
    contents.reserve(state_.chipRow.size);
    const bool sst = state_.chipType == SerialChipType::Sst;
    // Steps by the block size up to the row's size; the last block is cut to what is left of the
    // chip.
    for (std::uint32_t address = 0; address < state_.chipRow.size; address += state_.blockSize) {
        ReadBack(sst ? SerialCommand::FastRead : SerialCommand::Read, address, sst ? 1 : 0);
        const std::uint32_t count = std::min(state_.blockSize, state_.chipRow.size - address);
        contents.insert(contents.end(), state_.verifyBuffer.begin(), state_.verifyBuffer.begin() + count);
    }
}

void SerialFlash::ReadBack(SerialCommand command, std::uint32_t address, std::uint16_t dummyBytes) {
    PutCommand(command, address);
    // When there is a dummy byte, the receive length grows by kDataAt, and the data are read
    // starting after the dummy byte.
    const auto receive = static_cast<std::uint16_t>(state_.blockSize + (dummyBytes == 0 ? 0 : kDataAt));
    // Only the opcode and address are sent; the bytes that come back are placed from kDataAt on.
    Send(kDataAt, receive);
    for (std::uint16_t i = 0; i < state_.blockSize; ++i) {
        state_.verifyBuffer[i] = link_.ReadBufferByte(static_cast<std::uint16_t>(kDataAt + dummyBytes + i));
    }
}

}  // namespace lowlevel
