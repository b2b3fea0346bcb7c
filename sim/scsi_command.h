#pragma once
// One command as the drive receives it (the 12-byte CDB and the host's data phase) and the
// drive's answer (status, sense, bytes moved). The drive decodes every field itself; nothing
// here knows how the host builds its commands.

#include <array>
#include <cstdint>
#include <span>

#include "os/scsi_transport.h"

namespace sim {

struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;

    friend bool operator==(const Sense&, const Sense&) = default;
};

namespace sense {
inline constexpr Sense kNone{0, 0, 0};
inline constexpr Sense kBecomingReady{2, 0x04, 0x01};
inline constexpr Sense kNoMedium{2, 0x3A, 0x00};
inline constexpr Sense kNoMediumTrayClosed{2, 0x3A, 0x01};
inline constexpr Sense kNoMediumTrayOpen{2, 0x3A, 0x02};
inline constexpr Sense kWriteError{3, 0x0C, 0x00};
inline constexpr Sense kInternalFailure{4, 0x44, 0x00};
inline constexpr Sense kInvalidOpcode{5, 0x20, 0x00};
inline constexpr Sense kOutOfRange{5, 0x21, 0x00};
inline constexpr Sense kInvalidField{5, 0x24, 0x00};
inline constexpr Sense kInvalidParameter{5, 0x26, 0x00};
inline constexpr Sense kParameterValueInvalid{5, 0x26, 0x02};
inline constexpr Sense kSequenceError{5, 0x2C, 0x00};
inline constexpr Sense kSavingNotSupported{5, 0x39, 0x00};
inline constexpr Sense kRemovalPrevented{5, 0x53, 0x02};
inline constexpr Sense kPowerOnReset{6, 0x29, 0x00};
inline constexpr Sense kMediumChanged{6, 0x28, 0x00};
}  // namespace sense

// What the drive answers to one command.
struct Completion {
    std::uint8_t status = 0;  // 0 GOOD, 2 CHECK CONDITION
    Sense sense;
    std::uint32_t transferred = 0;

    static Completion Good(std::uint32_t transferred = 0) { return {0, sense::kNone, transferred}; }
    static Completion Check(Sense why) { return {2, why, 0}; }
    bool good() const { return status == 0; }
};

// The CDB and the data phase of one command.
class Command {
public:
    Command(const std::array<std::uint8_t, 12>& cdb, os::DataDirection direction, std::uint8_t* buffer,
            std::uint32_t length)
        : cdb_(cdb), direction_(direction), buffer_(buffer), length_(buffer ? length : 0) {}

    std::uint8_t operator[](int index) const { return cdb_[static_cast<std::size_t>(index)]; }
    const std::array<std::uint8_t, 12>& cdb() const { return cdb_; }
    os::DataDirection direction() const { return direction_; }
    std::uint32_t length() const { return length_; }

    // Big-endian fields of the CDB.
    std::uint32_t Field16(int at) const { return (std::uint32_t{cdb_[at]} << 8) | cdb_[at + 1]; }
    std::uint32_t Field24(int at) const { return (std::uint32_t{cdb_[at]} << 16) | Field16(at + 1); }
    std::uint32_t Field32(int at) const { return (std::uint32_t{cdb_[at]} << 24) | Field24(at + 1); }

    // The data the host sends, when its data phase is out. Empty otherwise.
    std::span<const std::uint8_t> DataOut() const {
        if (direction_ != os::DataDirection::DataOut) return {};
        return {buffer_, length_};
    }

    // Answers `reply`, cut to `allocation` and to the host's buffer. A reply that has bytes to
    // move but meets a data phase that is not in is refused as an invalid field.
    Completion Reply(std::span<const std::uint8_t> reply, std::uint32_t allocation) const {
        std::uint32_t count = static_cast<std::uint32_t>(reply.size());
        if (count > allocation) count = allocation;
        if (count == 0) return Completion::Good(0);
        if (direction_ != os::DataDirection::DataIn) return Completion::Check(sense::kInvalidField);
        if (count > length_) count = length_;
        for (std::uint32_t i = 0; i < count; ++i) buffer_[i] = reply[i];
        return Completion::Good(count);
    }

    // True when the host's data phase carries exactly `expected` bytes out (a command announcing
    // no data accepts any data phase that is not out, such as the 16-byte data-in phase some
    // 64-bit systems give to no-data commands).
    bool ReceivesExactly(std::uint32_t expected) const {
        if (expected == 0) return direction_ != os::DataDirection::DataOut || length_ == 0;
        return direction_ == os::DataDirection::DataOut && length_ == expected;
    }

private:
    std::array<std::uint8_t, 12> cdb_;
    os::DataDirection direction_;
    std::uint8_t* buffer_;
    std::uint32_t length_;
};

// Big-endian and little-endian helpers for building replies and reading received data.
inline void PutBe16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
inline void PutBe24(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 16);
    PutBe16(at + 1, value);
}
inline void PutBe32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    PutBe24(at + 1, value);
}
inline std::uint16_t Be16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

}  // namespace sim
