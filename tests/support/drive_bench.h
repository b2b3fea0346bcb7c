/*
 * Holds a simulated drive on its own fake clock and sends it hand-built 12-byte CDBs as
 * pass-through requests. In, Out and None each build one request around a buffer owned by the
 * returned Exchange. Exchange then reads the status and the fixed-format sense bytes. SettleReady
 * advances the fake clock rather than real time, so long waits cost nothing.
 */
#pragma once
// A drive on a bench: a simulated drive on its own fake clock, and hand-built CDBs sent to it
// the way the pass-through interface would deliver them.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/fake_clock.h"
#include "sim/mtk_drive.h"
#include "synthetic_firmware.h"

namespace sim_test {

using Cdb = std::array<std::uint8_t, 12>;

// Copies the given bytes to the front and leaves the rest zero; {0x00} is TEST UNIT READY followed
// by eleven zero bytes.
inline Cdb MakeCdb(std::initializer_list<std::uint8_t> bytes) {
    Cdb cdb{};
    std::size_t i = 0;
    for (std::uint8_t b : bytes) cdb[i++] = b;
    return cdb;
}
// Big-endian, most significant byte first.
inline void Put16(Cdb& cdb, int at, std::uint32_t v) {
    cdb[at] = static_cast<std::uint8_t>(v >> 8);
    cdb[at + 1] = static_cast<std::uint8_t>(v);
}
// Put24(cdb, 3, 0x012345) sets cdb[3]=0x01, cdb[4]=0x23, cdb[5]=0x45.
inline void Put24(Cdb& cdb, int at, std::uint32_t v) {
    cdb[at] = static_cast<std::uint8_t>(v >> 16);
    Put16(cdb, at + 1, v);
}
inline void Put32(Cdb& cdb, int at, std::uint32_t v) {
    cdb[at] = static_cast<std::uint8_t>(v >> 24);
    Put24(cdb, at + 1, v);
}

struct Exchange {
    os::PassThroughResult result;
    std::vector<std::uint8_t> data;

    // Status 0 is GOOD and 2 is CHECK CONDITION; the sense accessors are only meaningful after a
    // check.
    bool good() const { return result.callSucceeded && result.scsiStatus == 0; }
    bool check() const { return result.callSucceeded && result.scsiStatus == 2; }
    // Fixed-format sense data: key in the low nibble of byte 2, ASC at byte 12, ASCQ at byte 13.
    std::uint8_t key() const { return result.sense[2] & 0x0F; }
    std::uint8_t asc() const { return result.sense[12]; }
    std::uint8_t ascq() const { return result.sense[13]; }
};

class DriveBench {
public:
    // clock is declared before drive, so it is constructed first and the drive receives a built
    // clock.
    explicit DriveBench(sim::DriveConfig config = {}) : drive(std::move(config), clock) {}

    Exchange In(const Cdb& cdb, std::uint32_t length) {
        Exchange exchange;
        // A zero-filled buffer of exactly the requested length; a length of 0 sends a null buffer.
        exchange.data.assign(length, 0);
        os::PassThroughRequest request;
        request.cdb = cdb;
        request.direction = os::DataDirection::DataIn;
        request.buffer = exchange.data.empty() ? nullptr : exchange.data.data();
        request.length = length;
        request.timeoutSeconds = 108000;
        exchange.result = drive.Execute(request);
        return exchange;
    }

    Exchange Out(const Cdb& cdb, std::vector<std::uint8_t> data) {
        Exchange exchange;
        exchange.data = std::move(data);
        os::PassThroughRequest request;
        request.cdb = cdb;
        // With no data the request goes out as NoData, which is what None relies on.
        request.direction = exchange.data.empty() ? os::DataDirection::NoData : os::DataDirection::DataOut;
        request.buffer = exchange.data.empty() ? nullptr : exchange.data.data();
        request.length = static_cast<std::uint32_t>(exchange.data.size());
        request.timeoutSeconds = 108000;
        exchange.result = drive.Execute(request);
        return exchange;
    }

    Exchange None(const Cdb& cdb) { return Out(cdb, {}); }

    // TEST UNIT READY until it stops answering UNIT ATTENTION or NOT READY/becoming ready,
    // sleeping 300 ms between tries, as a readiness wait does.
    Exchange SettleReady(int tries = 100) {
        Exchange last;
        for (int i = 0; i < tries; ++i) {
            last = None(MakeCdb({0x00}));
            // Key 6 is UNIT ATTENTION and key 2 with ASC 0x04 is the not-ready case; once tries
            // run out, the last reply is returned even if it is still busy.
            const bool busy = last.key() == 6 || (last.key() == 2 && last.asc() == 0x04);
            if (!last.check() || !busy) return last;
            clock.Sleep(300);
        }
        return last;
    }

    // WRITE BUFFER mode 5 buffer 1 and READ BUFFER mode 1, filled by hand.
    Exchange WriteBuffer(std::uint32_t offset, const std::vector<std::uint8_t>& data, std::uint8_t control = 0,
                         std::uint8_t bank = 0) {
        // Opcode 0x3B, mode 5, buffer ID 1: offset in bytes 3 to 5, length in bytes 6 to 8, then
        // the control and bank bytes.
        Cdb cdb = MakeCdb({0x3B, 0x05, 0x01});
        Put24(cdb, 3, offset);
        Put24(cdb, 6, static_cast<std::uint32_t>(data.size()));
        cdb[9] = control;
        cdb[10] = bank;
        return Out(cdb, data);
    }
    Exchange Commit(std::uint8_t control, const std::vector<std::uint8_t>& trailer = {}, std::uint8_t bank = 0) {
        // Same as WriteBuffer, but the offset and length fields stay zero even when a trailer is
        // sent.
        Cdb cdb = MakeCdb({0x3B, 0x05, 0x01});
        cdb[9] = control;
        cdb[10] = bank;
        return Out(cdb, trailer);
    }
    Exchange ReadBuffer(std::uint8_t buffer, std::uint32_t offset, std::uint32_t length) {
        Cdb cdb = MakeCdb({0x3C, 0x01, buffer});
        Put24(cdb, 3, offset);
        Put24(cdb, 6, length);
        return In(cdb, length);
    }
    // INQUIRY with 0xF0 (240) in byte 4, matching the 240-byte buffer, and 0x40 in byte 5.
    Exchange ExtendedInquiry() { return In(MakeCdb({0x12, 0, 0, 0, 0xF0, 0x40}), 240); }

    sim::FakeClock clock;
    sim::MtkDrive drive;
};

// Bytes that look like firmware: a seeded pseudo-random fill.
using image_maker::Noise;

// Puts an inquiry template (type 5, removable, response format and additional length as given)
// of 96 bytes at `at` in `image`.
inline void PlaceTemplate(std::vector<std::uint8_t>& image, std::size_t at, const std::string& vendor,
                          const std::string& product, const std::string& revision, std::uint8_t format = '2',
                          std::uint8_t length = 0x5B) {
    // Forwards the fields unchanged and fixes the template's span at 96 bytes.
    image_maker::PlaceTemplate(image, at,
                               {.vendor = vendor,
                                .product = product,
                                .revision = revision,
                                .responseFormat = format,
                                .additionalLength = length,
                                .span = 96});
}

}  // namespace sim_test
