/*
 * Simulates the vendor's kernel driver behind a device channel: Open hands out Handle objects
 * whose Control forwards each request to Dispatch, which records it, charges modelled time on the
 * shared clock, decodes its code and answers from per-position state under one mutex. Requests
 * that touch the parallel flash chip go on to ChipRequest, which acts only on the position chosen
 * by ChangeDevice and only while it is in flash mode. Callers shape the machine beforehand through
 * SetPosition, SetSisChipset, SetDosDevice and the fault and timing structures.
 */
#include "sim/kernel_driver.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

enum class Op {
    Unknown,
    PortRead,
    PortWrite,
    PciRead,
    PciWrite,
    StopCdrom,
    ChangeDevice,
    IdentifyNoWait,
    ReadByte,
    ReadBlock,
    WritePage,
    WriteNonBlock,
    IdentifyChip,
    Erase,
    EnterFlashMode,
    SoftReset,
    AtapiIdentify,
    SetTransferMode,
};

// The NT build's codes are CTL_CODE(0x9500, function, METHOD_BUFFERED, FILE_ANY_ACCESS).
Op Decode(std::uint32_t code) {
    // CTL_CODE packs device type into bits 16-31, access into 14-15, function into 2-13 and method
    // into 0-1, so function 0x900 arrives as 0x95002400; codes of another shape fall through to
    // the table of plain numbers below.
    if ((code >> 16) == 0x9500 && (code & 3) == 0 && ((code >> 14) & 3) == 0) {
        switch ((code >> 2) & 0xFFF) {
            case 0x900: return Op::PortRead;
            case 0x901: return Op::PortWrite;
            case 0x905: return Op::ChangeDevice;
            case 0x907: return Op::ReadByte;
            case 0x909: return Op::WritePage;
            case 0x90A: return Op::IdentifyChip;
            case 0x90B: return Op::Erase;
            case 0x90D: return Op::SoftReset;
            case 0x90E: return Op::EnterFlashMode;
            case 0x90F: return Op::AtapiIdentify;
            case 0x910: return Op::SetTransferMode;
            case 0x911: return Op::WriteNonBlock;
            case 0x912: return Op::IdentifyNoWait;
            case 0x917: return Op::ReadBlock;
            default: return Op::Unknown;
        }
    }
    switch (code) {
        case 0x1000: return Op::PciRead;
        case 0x1001: return Op::PciWrite;
        case 0x1003: return Op::StopCdrom;
        case 0x1006: return Op::WritePage;
        case 0x1009: return Op::ChangeDevice;
        case 0x100A: return Op::ReadByte;
        case 0x100B: return Op::IdentifyChip;
        case 0x100C: return Op::Erase;
        case 0x100E: return Op::EnterFlashMode;
        case 0x100F: return Op::SoftReset;
        case 0x1010: return Op::AtapiIdentify;
        case 0x1011: return Op::SetTransferMode;
        case 0x1012: return Op::WriteNonBlock;
        case 0x1013: return Op::IdentifyNoWait;
        case 0x1018: return Op::ReadBlock;
        default: return Op::Unknown;
    }
}

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Reads little-endian; an input too short for the four bytes yields 0 instead of reading past
    // the end, so a missing argument behaves like a zero one.
    if (bytes.size() < offset + 4) return 0;
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void Put32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) return;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A "success" answer: the first output byte set.
bool Answer(std::span<std::uint8_t> output, std::uint32_t& returned, bool ok) {
    // The request itself always counts as handled; success or failure travels in byte 0, and
    // returned is the output size capped at 4, e.g. 2 for a 2-byte buffer.
    if (!output.empty()) output[0] = ok ? 1 : 0;
    returned = static_cast<std::uint32_t>(std::min<std::size_t>(output.size(), 4));
    return true;
}

// The index is the channel; ChangeDevice turns channel c with select 0xA0 or 0xB0 into position 2c
// or 2c+1.
constexpr int kPortBases[4] = {0x1F0, 0x170, 0x1E8, 0x168};

class Handle final : public os::DeviceHandle {
public:
    explicit Handle(KernelDriver& driver) : driver_(driver) {}
    bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::uint32_t& returned, std::uint32_t& error, std::span<std::uint8_t> destination,
                 std::size_t) override {
        if (driver_.Dispatch(code, input, output, returned, destination)) return true;
        // Any request Dispatch refuses, including an undecoded code, fails with this error.
        error = 1;  // ERROR_INVALID_FUNCTION
        return false;
    }

private:
    KernelDriver& driver_;
};

}  // namespace

void KernelDriver::Reset() {
    std::lock_guard lock(mutex_);
    // Device name aliases and timing settings are not touched here, so they survive a reset of the
    // machine.
    positions_ = {};
    selected_ = -1;
    pci_.clear();
    pciAddressLatch_ = 0;
    pciWrites_.clear();
    faults_ = {};
    requests_.clear();
    opens_ = 0;
}

void KernelDriver::SetPosition(int position, const IdePositionConfig& config, std::vector<std::uint8_t> contents) {
    std::lock_guard lock(mutex_);
    Position& slot = positions_.at(static_cast<std::size_t>(position));
    // Clearing the slot first also zeroes its counters, mode flags and transfer mode.
    slot = {};
    slot.config = config;
    // The chip starts erased (0xFF) at its configured size; longer contents are cut off at the
    // chip's end.
    slot.flash.assign(config.chip.size, 0xFF);
    std::copy_n(contents.begin(), std::min<std::size_t>(contents.size(), slot.flash.size()), slot.flash.begin());
}

void KernelDriver::SetSisChipset(std::optional<std::uint32_t> ideFunctionAddress, std::uint32_t timing40,
                                 std::uint32_t timing44) {
    std::lock_guard lock(mutex_);
    pci_[0x80000000] = 0x00011039;  // host bridge of vendor 0x1039
    if (ideFunctionAddress) {
        // Dwords follow the PCI ID register layout, vendor in the low 16 bits and device in the
        // high 16, so this function reads as vendor 0x1039, device 0x5513, with timing registers
        // at offsets 0x40 and 0x44.
        pci_[*ideFunctionAddress] = 0x55131039;
        pci_[*ideFunctionAddress | 0x40] = timing40;
        pci_[*ideFunctionAddress | 0x44] = timing44;
    }
}

std::uint32_t KernelDriver::PciDword(std::uint32_t address) const {
    std::lock_guard lock(mutex_);
    const auto found = pci_.find(address);
    return found == pci_.end() ? 0xFFFFFFFFu : found->second;
}

std::vector<KernelDriver::Recorded> KernelDriver::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int KernelDriver::CountOf(std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [code](const Recorded& r) { return r.code == code; }));
}

void KernelDriver::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::unique_ptr<os::DeviceHandle> KernelDriver::Open(const std::string& path, const os::DeviceOpenMode& mode,
                                                     std::uint32_t& error) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The path is compared lower-cased, so "\\.\MTKSYS" opens too; this device needs the MTK
    // service running and exactly read plus write access, failing with 2 (file not found) or 5
    // (access denied).
    if (lower == "\\\\.\\mtksys") {
        os::ServiceState state{};
        const bool loaded = services_.Query("MTK", state) && state == os::ServiceState::Running;
        if (!loaded || faults_.openFails) return error = 2, nullptr;  // ERROR_FILE_NOT_FOUND
        if (mode.access != (os::kGenericRead | os::kGenericWrite)) return error = 5, nullptr;
        ++opens_;
        return std::make_unique<Handle>(*this);
    }
    if (lower == "\\\\.\\mtkvxd.vxd") {
        if (faults_.openFails) return error = 2, nullptr;
        ++opens_;
        return std::make_unique<Handle>(*this);
    }
    // The alias lookup uses the path after its four-character "\\.\" prefix in its original case,
    // e.g. "Scsi0:" for "\\.\Scsi0:"; such opens are not counted in opens_.
    if (lower.rfind("\\\\.\\scsi", 0) == 0 && dosDevices_.count(path.substr(4)) != 0) {
        // A SCSI port alias: opened, never spoken to.
        return std::make_unique<Handle>(*this);
    }
    error = 2;
    return nullptr;
}

bool KernelDriver::QueryDosDevice(const std::string& name, std::string& target) {
    const auto found = dosDevices_.find(name);
    if (found == dosDevices_.end()) return false;
    target = found->second;
    return true;
}

KernelDriver::Position* KernelDriver::Selected() {
    // Null when nothing is selected or the selected position holds no device, so every handler
    // below treats both the same.
    if (selected_ < 0 || !positions_[static_cast<std::size_t>(selected_)].config.present) return nullptr;
    return &positions_[static_cast<std::size_t>(selected_)];
}

bool KernelDriver::Dispatch(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                            std::uint32_t& returned, std::span<std::uint8_t> destination) {
    std::lock_guard lock(mutex_);
    // Recorded before decoding, so unknown codes and rejected requests still show up in Requests
    // and CountOf; every request costs requestUs of virtual time.
    requests_.push_back({code, std::vector<std::uint8_t>(input.begin(), input.end())});
    Advance(timing_.requestUs);
    returned = 0;
    const Op op = Decode(code);
    switch (op) {
        case Op::Unknown:
            return false;
        case Op::PortWrite: {
            const std::uint32_t port = Le32(input, 0);
            const std::uint32_t value = Le32(input, 4);
            // Port 0xCF8 latches a configuration address and 0xCFC then writes the dword at that
            // address, as PCI configuration mechanism 1 does; other ports are accepted and
            // ignored.
            if (port == 0xCF8) pciAddressLatch_ = value;
            if (port == 0xCFC) {
                pci_[pciAddressLatch_] = value;
                pciWrites_.emplace_back(pciAddressLatch_, value);
            }
            return Answer(output, returned, true);
        }
        case Op::PortRead: {
            const std::uint32_t port = Le32(input, 0);
            std::uint32_t value = 0xFFFFFFFFu;
            if (port == 0xCFC) {
                const auto found = pci_.find(pciAddressLatch_);
                if (found != pci_.end()) value = found->second;
            }
            Put32(output, 0, value);
            returned = 4;
            return true;
        }
        case Op::PciRead: {
            const auto found = pci_.find(Le32(input, 0));
            // The reply echoes the request with the dword placed at offset 4; returned stays 0.
            std::copy(input.begin(), input.end(), output.begin());
            Put32(output, 4, found == pci_.end() ? 0xFFFFFFFFu : found->second);
            return true;
        }
        case Op::PciWrite:
            pci_[Le32(input, 0)] = Le32(input, 4);
            pciWrites_.emplace_back(Le32(input, 0), Le32(input, 4));
            return true;
        case Op::StopCdrom:
            return true;
        case Op::ChangeDevice: {
            const std::uint32_t base = Le32(input, 0);
            const std::uint32_t select = Le32(input, 4);
            // Selection is cleared first, so an unknown base or a select other than 0xA0 or 0xB0
            // leaves nothing selected; base 0x170 with 0xB0 picks position 3.
            selected_ = -1;
            for (int channel = 0; channel < 4; ++channel) {
                if (static_cast<std::uint32_t>(kPortBases[channel]) == base && (select == 0xA0 || select == 0xB0)) {
                    selected_ = channel * 2 + (select == 0xB0 ? 1 : 0);
                }
            }
            return Answer(output, returned, Selected() != nullptr);
        }
        case Op::IdentifyNoWait: {
            // Fills 520 bytes: the inquiry data from offset 0, 1 at offset 512 and the device kind
            // at 516; with nothing selected the zeroed buffer still succeeds.
            if (output.size() < 520) return false;
            std::fill(output.begin(), output.end(), 0);
            if (const Position* position = Selected()) {
                std::copy(position->config.identity.inquiry.begin(), position->config.identity.inquiry.end(),
                          output.begin());
                Put32(output, 512, 1);
                Put32(output, 516, position->config.kind);
            }
            returned = 520;
            return true;
        }
        case Op::AtapiIdentify: {
            if (output.size() < 520) return false;
            std::fill(output.begin(), output.end(), 0);
            const Position* position = Selected();
            // Only kind 2 (ATAPI) answers. Word n of IDENTIFY data occupies bytes 2n and 2n+1, so
            // the high bytes of words 63 and 88 land at 127 and 177.
            if (position == nullptr || position->config.kind != 2) return Answer(output, returned, false);
            output[127] = position->config.multiwordSelected;
            output[177] = position->config.ultraSelected;
            output[512] = 1;
            returned = 520;
            return true;
        }
        case Op::SetTransferMode: {
            Position* position = Selected();
            // Input byte 0 must be 0x03, the SET FEATURES subcommand for setting the transfer
            // mode; byte 1 is stored as the mode.
            if (position == nullptr || input.size() < 2 || input[0] != 0x03) return Answer(output, returned, false);
            position->transferMode = input[1];
            return Answer(output, returned, true);
        }
        case Op::SoftReset: {
            Position* position = Selected();
            if (position == nullptr) return Answer(output, returned, false);
            ++position->resets;
            // A reset always leaves flash mode; only after programming does the identity change,
            // rebuilt from the chip contents.
            position->flashMode = false;
            if (position->written) {
                // The controller boots the new firmware and identifies itself from it.
                position->config.identity = IdentityAfterBoot(position->config.identity, position->flash);
                position->written = false;
            }
            return Answer(output, returned, true);
        }
        case Op::EnterFlashMode: {
            Position* position = Selected();
            if (position == nullptr) return Answer(output, returned, false);
            position->flashMode = true;
            return Answer(output, returned, true);
        }
        case Op::ReadByte:
        case Op::ReadBlock:
        case Op::WritePage:
        case Op::WriteNonBlock:
        case Op::IdentifyChip:
        case Op::Erase:
            return ChipRequest(static_cast<std::uint32_t>(op), input, output, destination);
    }
    return false;
}

// Requests that reach the flash chip: only in the controller's flash mode.
bool KernelDriver::ChipRequest(std::uint32_t request, std::span<const std::uint8_t> input,
                               std::span<std::uint8_t> output, std::span<std::uint8_t> destination) {
    std::uint32_t returned = 0;
    Position* position = Selected();
    // Ready needs a selected device in flash mode with a chip of nonzero size; otherwise chip
    // stays null and each case reports failure in its own format.
    const bool ready = position != nullptr && position->flashMode && position->config.chip.size != 0;
    const Op op = static_cast<Op>(request);
    const ParallelChipConfig* chip = ready ? &position->config.chip : nullptr;
    switch (op) {
        case Op::IdentifyChip: {
            if (output.size() < 16) return false;
            // Output layout: input echoed, maker at 0, device at 4, success at 12; input offset 8
            // equal to 1 asks for the alternate method, and an alternateOnly chip asked otherwise
            // answers 0xFF for both IDs yet flags success.
            std::copy(input.begin(), input.end(), output.begin());
            if (chip == nullptr) return Put32(output, 12, 0), true;
            const bool alternate = Le32(input, 8) == 1;
            const bool answers = !chip->alternateOnly || alternate;
            Put32(output, 0, answers ? chip->maker : 0xFF);
            Put32(output, 4, answers ? chip->device : 0xFF);
            Put32(output, 12, 1);
            return true;
        }
        case Op::ReadByte: {
            if (output.size() < 16) return false;
            std::copy(input.begin(), input.end(), output.begin());
            const std::uint32_t address = Le32(input, 0);
            if (chip == nullptr || address >= chip->size) return Put32(output, 12, 0), true;
            Advance(2);
            Put32(output, 4, position->flash[address]);
            Put32(output, 12, 1);
            return true;
        }
        case Op::ReadBlock: {
            const std::uint32_t address = Le32(input, 0);
            if (chip == nullptr || destination.size() < 256 || address + 256 > chip->size) {
                return Answer(output, returned, false);
            }
            std::copy_n(position->flash.begin() + address, 256, destination.begin());
            // Each faulty read flips bit 0 of byte 128 and uses up one count, so corruptBlockReads
            // 2 spoils the next two reads only.
            if (faults_.corruptBlockReads > 0) {
                --faults_.corruptBlockReads;
                destination[128] ^= 0x01;
            }
            Advance(256 * 2);
            return Answer(output, returned, true);
        }
        case Op::Erase: {
            // Page-write chips have no whole-chip erase; when the fault holds on an erase-all chip
            // the full erase time still passes before the failure.
            if (chip == nullptr || !chip->eraseAll || faults_.eraseNeverFinishes) {
                if (chip != nullptr && chip->eraseAll) Advance(timing_.chipEraseUs);
                return Answer(output, returned, false);
            }
            position->eraseFlag = Le32(input, 8);
            ++position->erases;
            std::fill(position->flash.begin(), position->flash.end(), 0xFF);
            Advance(timing_.chipEraseUs);
            return Answer(output, returned, true);
        }
        case Op::WritePage:
        case Op::WriteNonBlock: {
            const std::uint32_t address = Le32(input, 0);
            const bool pageKind = op == Op::WritePage;
            // Input is the address at 0 and 128 data bytes from offset 8; the address must be
            // 128-aligned and inside the chip. The equality test keeps WritePage to page-write
            // chips and WriteNonBlock to erase-all chips.
            if (chip == nullptr || input.size() < 136 || address % 128 != 0 || address + 128 > chip->size ||
                chip->eraseAll == pageKind) {
                return Answer(output, returned, false);
            }
            for (std::uint32_t i = 0; i < 128; ++i) {
                std::uint8_t& cell = position->flash[address + i];
                const std::uint8_t data = input[8 + i];
                if (faults_.stuckAddress && *faults_.stuckAddress == address + i) {
                    cell = 0xFF;  // this cell never takes a value
                } else {
                    // An erase-all chip can only clear bits, so the cell becomes old AND new: 0xF0
                    // programmed with 0x3C reads 0x30, which is why such chips are erased first.
                    cell = pageKind ? data : static_cast<std::uint8_t>(cell & data);
                }
            }
            // Marks the chip for the next SoftReset, which rebuilds the identity from the new
            // contents.
            position->written = true;
            Advance(pageKind ? timing_.pageProgramUs : 128ull * timing_.byteProgramUs);
            return Answer(output, returned, true);
        }
        default:
            return false;
    }
}

}  // namespace sim
