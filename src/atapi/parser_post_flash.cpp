// What the worker does after a good transfer, in order: tray cycles, the revision check, the
// read-back check, the memory marker and the closing vendor command; and the post-flash
// handshake that follows the default transfers.
#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>

#include "atapi/atapi_device.h"
#include "atapi/parser.h"
#include "atapi/product_data.h"
#include "atapi/sense_codes.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

// Bytes of the handshake response that are filled before the answer goes in; the payload buffer
// must hold at least this many.
constexpr std::uint32_t kResponseLength = 128;

// Where the memory marker goes, by the kind of drive.
std::uint16_t MarkerBaseOf(std::uint8_t driveClass) {
    // CD-ROM drives take the marker at address 0, DVD-ROM and combo drives at 0x1D0, and any other
    // class falls through to 0x3D0.
    if (driveClass == kClassCdRom) return 0x000;
    if (driveClass == kClassDvdRom || driveClass == kClassCombo) return 0x1D0;
    return 0x3D0;
}

// Trims leading and trailing spaces (other whitespace stays) and upper-cases, so revisions compare
// without padding or case: "  1.0a " becomes "1.0A". A null pointer counts as an empty string.
std::string Normalised(const char* text) {
    std::string value = text != nullptr ? text : "";
    const auto first = value.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // The kept length runs from the first to the last non-space byte inclusive: in " ab " first is
    // 1 and last is 2, so two bytes remain.
    value = value.substr(first, value.find_last_not_of(' ') - first + 1);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return value;
}

}  // namespace

// Checks stop the sequence at the first failure. A wrong revision skips the read-back, and either
// failed check skips the marker and the closing command. A failed closing command only sets the
// failure result.
void Parser::RunPostFlashSteps() {
    if (parameter_.trayCycles > 0) {
        // Readiness is awaited once before all the cycles, not between each eject and load.
        device_->Readiness().WaitReady(kReadyWaitSeconds);
        for (std::int32_t cycle = 0; cycle < parameter_.trayCycles; ++cycle) {
            device_->Readiness().EjectTray();
            device_->Readiness().LoadTray();
        }
    }
    if (parameter_.verifyRevision && !RevisionMatches()) {
        device_->SetUpdateResult(kUpdateFailure);
        return;
    }
    if (parameter_.postWriteCheck && !VerifyImage(Image(), parameter_.imageLength, parameter_.updateBootCode)) {
        device_->SetUpdateResult(kUpdateVerifyMismatch);
        return;
    }
    if (parameter_.markDriveMemory) WriteMemoryMarker();
    if (parameter_.finalVendorCommand && !SendClosingCommand()) device_->SetUpdateResult(kUpdateFailure);
}

// The drive must name the new revision once it has rebooted. A drive that no longer answers
// INQUIRY has not shown it, so the update is not taken as done.
bool Parser::RevisionMatches() {
    device_->Readiness().WaitReady(kReadyWaitSeconds);
    device_->ForgetAnswers();
    if (!device_->ReadIdentity()) return false;
    const DriveIdentity& identity = device_->CurrentIdentity();
    // Which identity field is compared follows extendedRevisions; both sides pass through
    // Normalised before the comparison.
    const char* running = parameter_.extendedRevisions ? identity.extendedRevision : identity.revision;
    return Normalised(running) == Normalised(parameter_.newRevision);
}

void Parser::WriteMemoryMarker() {
    device_->Readiness().WaitReady(kReadyWaitSeconds);
    const std::uint8_t driveClass = device_->Readiness().DriveClass();
    const std::uint16_t base = MarkerBaseOf(driveClass);
    // Each marker byte goes to base + i, so a CD-ROM gets it at 0..3 and a DVD-ROM at
    // 0x1D0..0x1D3.
    for (std::uint16_t i = 0; i < product_data::kMemoryMarker.size(); ++i) {
        device_->Vendor().PokeMemory(static_cast<std::uint16_t>(base + i), product_data::kMemoryMarker[i]);
    }
    if (driveClass == kClassDvdRom) {
        for (std::uint16_t address = 0x3C; address <= 0x3F; ++address) device_->Vendor().PokeMemory(address, 0);
        device_->Vendor().PokeMemory(0x35, 0x99);
    }
    const Cdb save{0xDF, 0x00, 0x40};
    // The result of this command is not checked, so the marker step never reports a failure to
    // RunPostFlashSteps.
    device_->SendCdb(save, os::DataDirection::NoData, 0);
}

bool Parser::SendClosingCommand() {
    device_->Readiness().WaitReady(kReadyWaitSeconds);
    const auto& guard = product_data::kClosingGuardBytes;
    // Twelve-byte CDB whose last two bytes are the product's guard bytes; the caller tests the
    // result of sending it.
    const Cdb closing{0xDF, 0x0A, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, guard[0], guard[1]};
    return device_->SendCdb(closing, os::DataDirection::NoData, 0);
}

void Parser::RunPostFlashHandshake() {
    HiTimer timer(context_.clock);
    timer.Start(true);
    bool answered = false;
    // Polls with no pause until the info block is read, the drive stops looking busy, or the busy
    // time runs out. Busy means not ready with ASC 04h, a unit attention, or a result other than
    // 2.
    for (;;) {
        if (device_->Vendor().ReadInfoBlock(0, 0)) {
            answered = true;
            break;
        }
        const CommandStatus& status = device_->Status();
        const bool busy = (status.senseKey == kSenseNotReady && status.asc == kAscNotReady) ||
                          status.senseKey == kSenseUnitAttention || status.result != 2;
        if (!busy || timer.RunningSeconds() >= kHandshakeBusySeconds) break;
    }
    timer.Stop();
    // No answer leaves the update result untouched and skips the rest of the handshake.
    if (!answered) return;

    std::array<std::uint16_t, 6> words{};
    // Six big-endian words at offsets 0, 2, ..., 10 are taken before ReadChallenge, whose reply is
    // then read from the reply buffer.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = device_->BigEndian16(static_cast<std::uint32_t>(2 * i));
    if (!device_->Vendor().ReadChallenge()) return;
    const std::uint8_t* challenge = device_->ReplyBuffer();
    const std::uint16_t answer = product_data::HandshakeAnswer(
        words, challenge[product_data::kHandshakeChallengeHigh], challenge[product_data::kHandshakeChallengeLow]);

    std::minstd_rand random(context_.clock.TickCount());
    std::uint8_t* response = device_->PayloadBuffer();
    // Each response byte starts as bits 7 to 14 of a tick-seeded minstd_rand value. Only bytes 34
    // and 35 (answer high byte, then low byte) are fixed.
    for (std::uint32_t i = 0; i < kResponseLength; ++i) response[i] = static_cast<std::uint8_t>(random() >> 7);
    response[product_data::kHandshakeAnswerOffset] = static_cast<std::uint8_t>(answer >> 8);
    response[product_data::kHandshakeAnswerOffset + 1] = static_cast<std::uint8_t>(answer);
    device_->Vendor().WriteResponse();
}

}  // namespace atapi
