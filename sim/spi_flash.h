#pragma once
// A serial (SPI) flash chip on the bus of a drive's controller, answering the command set of
// serial flash chips: identification, status register with its busy, write-enable-latch and
// block-protection bits, read and fast read, write enable and disable, status write, sector,
// block and chip erase, and programming by page, by byte or by auto-address-increment (AAI) as
// the chip's family has it.
//
// Programming can only clear bits; erasing sets them again. Program, erase and status-write
// operations keep the chip busy for their modelled time, read from the injected clock; while it
// is busy the chip answers only the status read and ignores everything else (a read clocks out
// 0xFF). Any block-protection bit set protects the whole array: program and erase are then
// ignored. Bytes the chip does not drive read as 0xFF (the line is pulled high).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/clock.h"
#include "sim/spi_device.h"

namespace sim {

// The chip's answer to one identification opcode: after the opcode and `addressBytes` address or
// dummy bytes it clocks out `answer`, over and over.
struct SpiIdReply {
    std::uint8_t opcode = 0;
    std::uint8_t addressBytes = 0;
    std::vector<std::uint8_t> answer;
};

// An erase opcode and the size it erases (aligned down to it); 0 erases the whole chip.
struct SpiEraseOpcode {
    std::uint8_t opcode = 0;
    std::uint32_t size = 0;
};

struct SpiFlashTiming {
    double pageProgramSeconds = 1.5e-3;   // one page program command, any length up to a page
    double byteProgramSeconds = 10e-6;    // one byte program or one AAI command
    double sectorEraseSeconds = 25e-3;    // erase sizes up to 4 KiB
    double blockEraseSeconds = 0.5;       // larger erase sizes
    double chipEraseSeconds = 2.0;
    double writeStatusSeconds = 10e-3;
};

struct SpiFlashConfig {
    std::string name;
    std::uint32_t size = 0;
    std::vector<SpiIdReply> ids;
    std::vector<SpiEraseOpcode> erases;
    bool pageProgram = true;                 // 0x02 programs up to a 256-byte page; false: one byte
    std::vector<std::uint8_t> aaiOpcodes;    // opcodes that start or continue AAI programming
    std::uint8_t aaiBytes = 1;               // data bytes per AAI command (2: word programming)
    bool enableWriteStatusOpcode = false;    // 0x50 allows the next status write without 0x06
    std::uint8_t protectionMask = 0x1C;      // the block-protection bits of the status register
    std::uint8_t initialStatus = 0x00;       // status at power-up (block protection set or not)
    SpiFlashTiming timing;
};

// Faults a test injects into the chip.
struct SpiFlashFaults {
    std::optional<std::uint32_t> stuckAddress;  // a program does not stick to this byte
    bool eraseNeverFinishes = false;            // an erase starts and the chip stays busy for good
    std::uint32_t corruptReads = 0;             // this many array reads deliver one bit flipped
};

class SpiFlash final : public SpiDevice {
public:
    static constexpr std::uint8_t kBusy = 0x01;
    static constexpr std::uint8_t kWriteEnableLatch = 0x02;
    static constexpr std::uint8_t kAaiMode = 0x40;
    static constexpr std::uint32_t kPageSize = 256;

    SpiFlash(SpiFlashConfig config, os::Clock& clock);

    void Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override;

    const SpiFlashConfig& Config() const { return config_; }
    SpiFlashFaults& Faults() { return faults_; }

    // The array as it stands; tests may preset it (a previous firmware, say).
    std::vector<std::uint8_t>& Contents() { return contents_; }
    const std::vector<std::uint8_t>& Contents() const { return contents_; }

    // The status register as a status read would return it now.
    std::uint8_t Status();

    struct Counters {
        std::uint64_t commands = 0;
        std::uint64_t ignoredWhileBusy = 0;
        std::uint64_t programs = 0;        // page, byte and AAI commands that programmed
        std::uint64_t erases = 0;          // sector and block erases
        std::uint64_t chipErases = 0;
        std::uint64_t statusWrites = 0;
        std::uint64_t refusedProtected = 0;  // program or erase refused by block protection
    };
    const Counters& Count() const { return counters_; }

    // Seconds the chip has been busy with programs and erases so far (its modelled work).
    double BusySeconds() const { return busySeconds_; }

private:
    double Now();
    bool Busy() { return Now() < busyUntil_; }
    // Ends what a finished operation leaves behind (the latch drops when the chip is done).
    void Settle();
    void StartBusy(double seconds);

    void Command(std::span<const std::uint8_t> out, std::span<std::uint8_t> in);
    void ClockOut(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, std::size_t skip,
                  std::span<const std::uint8_t> stream);
    void ReadArray(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, std::size_t dummyBytes);
    void WriteStatusRegister(std::span<const std::uint8_t> out);
    void Erase(const SpiEraseOpcode& erase, std::span<const std::uint8_t> out);
    void ProgramPage(std::span<const std::uint8_t> out);
    void ProgramByte(std::span<const std::uint8_t> out);
    void ProgramAai(std::span<const std::uint8_t> out);
    bool ProgramAllowed();
    void ProgramAt(std::uint32_t address, std::uint8_t value);
    std::uint32_t Address(std::span<const std::uint8_t> out) const;

    SpiFlashConfig config_;
    os::Clock& clock_;
    SpiFlashFaults faults_;
    std::vector<std::uint8_t> contents_;
    std::uint8_t status_;       // protection bits and the latch; busy comes from the time
    double busyUntil_ = 0.0;
    bool dropLatchWhenDone_ = false;
    bool statusWriteEnabled_ = false;  // 0x50 was the last command
    bool aaiActive_ = false;
    std::uint32_t aaiAddress_ = 0;
    double busySeconds_ = 0.0;
    Counters counters_;
};

}  // namespace sim
