// The flash worker against a drive whose answers cannot be trusted: a simulated drive behind a
// layer that lets chosen commands fail, time out, go unanswered, arrive altered or come back
// altered, while the worker runs a whole update (transfer with its chunk read-backs and commits,
// the revision check, the read-back check, the tray cycles, the marker and the closing command).
//
// Oracle: when the worker reports success, the simulated drive's flash holds the image (from the
// boot area's end, or from 0 when the boot code was updated). What a drive may lie about without
// the program being able to tell is left out of it: a run whose faults altered an answer that the
// read-back or revision check reads (INQUIRY, the vendor reads, READ BUFFER of the flash), and a run
// without the read-back check whose faults were quiet (a write answered GOOD but carried out
// altered or not at all).
//
// Input: byte 0, the run (bit 0 update the boot code, bit 1 read-back check, bit 2 revision
// check, bit 3 post-flash handshake, bits 4..5 tray cycles, bit 6 memory marker, bit 7 closing
// command); byte 1, the drive (bits 0..1 the image size: 64, 128, 192 or 256 KiB; bit 2 banked
// transfers, bit 3 banks last to first, bit 4 enciphered transfers, bit 5 no profile download,
// bit 6 no extended inquiry). Then fault records: a big-endian 16-bit count of commands that pass
// untouched, an action byte and its parameters (see Apply). Once the input is used up every
// command passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "atapi/command_status.h"
#include "atapi/parser.h"
#include "os/aspi.h"
#include "sim/machine.h"
#include "synthetic_firmware.h"

namespace {

constexpr std::uint32_t kBootArea = 0x8000;
constexpr std::uint8_t kCheckCondition = 2;

// The fuzz input, read front to back; zeros once it is used up.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[offset_++]; }
    std::uint16_t Word() {
        const std::uint8_t high = Byte();
        return static_cast<std::uint16_t>(high << 8 | Byte());
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// What the faults of a run did, for the oracle.
struct FaultRecord {
    bool quietWrite = false;    // a command with data out answered GOOD, carried out altered or not at all
    bool forgedAnswer = false;  // an answer the read-back or revision check reads came back altered
};

// Whether the read-back check or the revision check reads this command's answer.
bool ReadByTheChecks(const os::PassThroughRequest& request) {
    const std::uint8_t opcode = request.cdb[0];
    return opcode == 0x12 || opcode == 0xDF || opcode == 0xF3 || (opcode == 0x3C && request.cdb[2] == 0xF0);
}

// The layer between the drive object and the simulated drive, shared by every handle the drive
// object opens.
class FaultyLink {
public:
    explicit FaultyLink(Script& script) : script_(script) {}

    os::PassThroughResult PassThrough(os::ScsiDevice& drive, const os::PassThroughRequest& request) {
        if (vanished_) {
            os::PassThroughResult result;
            result.systemError = kErrorDeviceNotConnected;
            return result;
        }
        if (!armed_ && !script_.Empty()) {
            untouched_ = script_.Word();
            armed_ = true;
        }
        if (armed_ && untouched_ == 0) {
            armed_ = false;
            return Apply(drive, request);
        }
        if (armed_) --untouched_;
        return drive.PassThrough(request);
    }

    const FaultRecord& Record() const { return record_; }

private:
    static constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

    // Actions (low four bits of the action byte): 0 pass; 1 CHECK CONDITION with the next three
    // bytes as sense key, ASC and ASCQ, not carried out; 2 carried out, then answered CHECK
    // CONDITION likewise; 3 the call times out; 4 the call fails (access denied); 5 carried out,
    // fewer bytes reported moved (the next byte in 256ths of the length); 6 answered GOOD, not
    // carried out; 7 one byte of the data altered (next: big-endian position, XOR mask), going
    // out before or coming in after the drive; 8 the answer's data overwritten (next: big-endian
    // position, count, the bytes); 9 the drive leaves the bus.
    os::PassThroughResult Apply(os::ScsiDevice& drive, const os::PassThroughRequest& request) {
        const bool dataIn = request.direction == os::DataDirection::DataIn && request.buffer != nullptr && request.length != 0;
        const bool dataOut = request.direction == os::DataDirection::DataOut && request.buffer != nullptr && request.length != 0;
        os::PassThroughResult result;
        switch (script_.Byte() & 0x0F) {
            case 1:
            case 2: {
                const bool carriedOut = (script_.Byte() & 0x80) != 0;
                if (carriedOut) result = drive.PassThrough(request);
                result.callSucceeded = true;
                result.scsiStatus = kCheckCondition;
                result.transferred = carriedOut ? result.transferred : 0;
                result.sense = {};
                result.sense[0] = 0x70;
                result.sense[2] = script_.Byte();
                result.sense[7] = 10;
                result.sense[12] = script_.Byte();
                result.sense[13] = script_.Byte();
                return result;
            }
            case 3: result.systemError = os::kErrorSemTimeout; return result;
            case 4: result.systemError = os::kErrorAccessDenied; return result;
            case 5: {
                result = drive.PassThrough(request);
                const std::uint32_t kept = static_cast<std::uint32_t>(std::uint64_t{result.transferred} * script_.Byte() / 256);
                result.transferred = std::min(result.transferred, kept);
                return result;
            }
            case 6:
                if (dataOut) record_.quietWrite = true;
                if (dataIn && ReadByTheChecks(request)) record_.forgedAnswer = true;
                if (request.direction == os::DataDirection::NoData) record_.quietWrite = true;  // a commit, say
                result.callSucceeded = true;
                result.transferred = request.length;
                return result;
            case 7: {
                const std::uint16_t position = script_.Word();
                const std::uint8_t mask = script_.Byte();
                if (dataOut) {
                    std::vector<std::uint8_t> altered(request.buffer, request.buffer + request.length);
                    altered[position % altered.size()] ^= mask;
                    os::PassThroughRequest copy = request;
                    copy.buffer = altered.data();
                    if (mask != 0) record_.quietWrite = true;
                    return drive.PassThrough(copy);
                }
                result = drive.PassThrough(request);
                if (dataIn && result.transferred != 0) {
                    request.buffer[position % std::min(result.transferred, request.length)] ^= mask;
                    if (mask != 0 && ReadByTheChecks(request)) record_.forgedAnswer = true;
                }
                return result;
            }
            case 8: {
                const std::uint16_t position = script_.Word();
                const std::uint8_t count = script_.Byte();
                result = drive.PassThrough(request);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint8_t value = script_.Byte();
                    if (dataIn) request.buffer[(position + i) % request.length] = value;
                }
                if (dataIn && count != 0 && ReadByTheChecks(request)) record_.forgedAnswer = true;
                return result;
            }
            case 9:
                vanished_ = true;
                result.systemError = kErrorDeviceNotConnected;
                return result;
            default: return drive.PassThrough(request);
        }
    }

    Script& script_;
    FaultRecord record_;
    bool vanished_ = false;
    std::uint16_t untouched_ = 0;
    bool armed_ = false;
};

class FaultyDevice final : public os::ScsiDevice {
public:
    FaultyDevice(std::unique_ptr<os::ScsiDevice> drive, FaultyLink& link) : drive_(std::move(drive)), link_(link) {}

    os::PassThroughResult PassThrough(const os::PassThroughRequest& request) override {
        return link_.PassThrough(*drive_, request);
    }
    bool GetAddress(os::ScsiAddress& address, std::uint32_t& length) override { return drive_->GetAddress(address, length); }
    bool QueryProperty(std::span<std::uint8_t, 40> block) override { return drive_->QueryProperty(block); }

private:
    std::unique_ptr<os::ScsiDevice> drive_;
    FaultyLink& link_;
};

class FaultyStorage final : public os::StorageSystem {
public:
    FaultyStorage(os::StorageSystem& machine, FaultyLink& link) : machine_(machine), link_(link) {}

    std::vector<std::string> LogicalDriveRoots() override { return machine_.LogicalDriveRoots(); }
    os::DriveType GetDriveType(const std::string& root) override { return machine_.GetDriveType(root); }
    std::unique_ptr<os::ScsiDevice> Open(const std::string& name, std::uint32_t& lastError) override {
        auto drive = machine_.Open(name, lastError);
        return drive ? std::make_unique<FaultyDevice>(std::move(drive), link_) : nullptr;
    }

private:
    os::StorageSystem& machine_;
    FaultyLink& link_;
};

[[noreturn]] void Fault(const char* what, std::size_t at) {
    std::fprintf(stderr, "flash worker: %s (first difference at 0x%zX)\n", what, at);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    const std::uint8_t run = script.Byte();
    const std::uint8_t drive = script.Byte();

    sim::DriveConfig config;
    config.flashSize = 256 * 1024;  // room for the largest image; a smaller chip makes each run cheaper
    config.transferFlags = static_cast<std::uint8_t>(((drive & 0x04) ? 0x01 : 0) | ((drive & 0x08) ? 0x10 : 0) |
                                                     ((drive & 0x20) ? 0x04 : 0));
    config.encryption = (drive & 0x10) ? 0x01 : 0x00;
    config.extendedInquiry = (drive & 0x40) == 0;
    const std::size_t imageSize = std::size_t{64 * 1024} * (1 + (drive & 0x03));
    image_maker::Bytes image = image_maker::Noise(imageSize, 7);
    image_maker::PlaceTemplate(image, 0x9000,
                               {.vendor = config.vendor, .product = config.product, .revision = "ZR16", .span = 96});
    const image_maker::Bytes original = image;

    sim::Machine machine;
    if (!machine.AddDrive('E', config)) return 0;
    FaultyLink link(script);
    FaultyStorage storage(machine.Storage(), link);
    os::MissingAspiLibrary aspi;
    const atapi::AtapiEnvironment environment{.storage = storage,
                                              .aspi = aspi,
                                              .clock = machine.clock(),
                                              .facts = {.isNT = true, .wow64 = false},
                                              .showError = {}};
    atapi::AtapiDevice device(environment);
    if (!device.SelectDrive(0)) return 0;

    atapi::_STRUCT_THREAD_PARAMETER record;
    record.device = &device;
    record.image = image;
    record.imageLength = static_cast<std::int32_t>(image.size());
    record.externalImage = true;  // taken as it is: no unscrambling
    record.updateBootCode = (run & 0x01) != 0;
    record.postWriteCheck = (run & 0x02) != 0;
    record.verifyRevision = (run & 0x04) != 0;
    record.newRevision = "ZR16";
    record.postFlashHandshake = (run & 0x08) != 0;
    record.trayCycles = (run >> 4) & 0x03;
    record.markDriveMemory = (run & 0x40) != 0;
    record.finalVendorCommand = (run & 0x80) != 0;
    device.SetUpdateResult(0x55);
    atapi::Parser parser(record, {.clock = machine.clock()});
    parser.Execute();

    if (image != original) Fault("the worker changed its image", 0);
    if (device.UpdateResult() != atapi::kUpdateSuccess) return 0;
    const FaultRecord& faults = link.Record();
    if (faults.forgedAnswer || (faults.quietWrite && !record.postWriteCheck)) return 0;
    const std::vector<std::uint8_t> flash = machine.Drive('E')->Flash();
    const std::size_t from = record.updateBootCode ? 0 : kBootArea;
    if (flash.size() < imageSize) Fault("the flash is smaller than the image", 0);
    const auto mismatch = std::mismatch(original.begin() + static_cast<std::ptrdiff_t>(from), original.end(),
                                        flash.begin() + static_cast<std::ptrdiff_t>(from));
    if (mismatch.first != original.end())
        Fault("success reported while the drive's flash does not hold the image",
              static_cast<std::size_t>(mismatch.first - original.begin()));
    return 0;
}
