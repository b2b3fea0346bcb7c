#include "atapi/flash_dump.h"

#include <cstdio>

#include "atapi/atapi_device.h"
#include "atapi/cipher_session.h"
#include "atapi/drive_readiness.h"
#include "atapi/flash_compare.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

constexpr std::uint32_t kBlock = AtapiDevice::kFlashBlockLength;
constexpr std::uint32_t kSizeStep = 64 * 1024;           // flash sizes are whole 64 KiB sectors
constexpr std::uint32_t kAddressLimit = 16 * 1024 * 1024;  // the commands carry 24-bit addresses
constexpr std::uint8_t kIllegalRequest = 0x05;

std::string Where(const char* command, std::uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed at 0x%06X", command, static_cast<unsigned>(address));
    return text;
}

}  // namespace

bool ReadWholeFlash(AtapiDevice& device, std::vector<std::uint8_t>& flash, std::string& failure) {
    flash.clear();
    const FlashFromDrive fromDrive(device);
    // Thousands of block reads would bury the run log's command trace; a failure is reported.
    os::AppendFile* const trace = device.TraceSink();
    device.SetTraceSink(nullptr);
    struct TraceBack {
        AtapiDevice& device;
        os::AppendFile* sink;
        ~TraceBack() { device.SetTraceSink(sink); }
    } traceBack{device, trace};
    device.Readiness().WaitReady(kReadyWaitSeconds);

    CipherSession session;
    if (device.ExtendedInquiry()) session.Open(device.ReplyBuffer());

    // The first block also tells which of the two reads the drive answers.
    bool useReadBuffer = true;
    for (std::uint32_t address = 0; address < kAddressLimit; address += kBlock) {
        bool read = ReadFlashAt(device, useReadBuffer, address, kBlock);
        if (!read && address == 0) {
            useReadBuffer = false;
            read = ReadFlashAt(device, false, 0, kBlock);
        }
        if (!read) {
            // The drive's refusal of the first address past its flash ends the flash.
            if (address != 0 && address % kSizeStep == 0 && device.Status().SenseKeyIs(kIllegalRequest)) return true;
            failure = Where(useReadBuffer ? "READ BUFFER" : "flash block read", address);
            flash.clear();
            return false;
        }
        std::uint8_t* block = device.ReplyBuffer();
        if (session.Enciphered()) session.Decipher(block, block, kBlock);
        flash.insert(flash.end(), block, block + kBlock);
    }
    failure = "no end of the flash below 16 MiB";
    flash.clear();
    return false;
}

}  // namespace atapi
