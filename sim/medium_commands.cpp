/*
 * Keeps one drive's tray, disc, host locks and background-format status in MediumState. It answers
 * the medium commands, chosen by byte 0, from that state and the drive config in DriveCore. The
 * person-side calls change the same state the commands read. Loading a disc arms readyAt, and
 * until the core clock passes it readiness checks report becoming ready. Locked() combines the two
 * PREVENT bits with the discLocked fault, and its one result drives eject refusal and the lock
 * bits of GET CONFIGURATION and MODE SENSE.
 */
#include "sim/medium_commands.h"

#include <vector>

namespace sim {

MediumCommands::MediumCommands(DriveCore& core) : core_(core) {
    const auto& config = core_.config();
    state_.discPresent = config.discPresent;
    // Only a tray loader can start with its tray open; a slot drive's trayOpen stays false.
    state_.trayOpen = config.trayOpen && config.loader == LoadingMechanism::Tray;
    state_.format = config.backgroundFormat;
}

void MediumCommands::Reset() {
    // A reset drops the host's locks; the tray and the disc stay where they are.
    state_.prevent = false;
    state_.persistentPrevent = false;
}

bool MediumCommands::Locked() const {
    // The discLocked fault locks only while a disc is in; the host bits lock with or without one.
    return state_.prevent || state_.persistentPrevent || (core_.config().faults.discLocked && state_.discPresent);
}

void MediumCommands::InsertDisc() {
    state_.discPresent = true;
    // Only a slot drive starts spinning on insertion; a tray drive arms readyAt when the tray is
    // pushed in.
    if (Slot()) state_.readyAt = core_.clock().Seconds() + core_.config().spinUpSeconds;
}

void MediumCommands::RemoveDisc() {
    // With the tray closed nothing changes, since the disc cannot be reached.
    if (Slot() || state_.trayOpen) state_.discPresent = false;
}

void MediumCommands::PushTray() {
    if (Slot() || !state_.trayOpen) return;
    state_.trayOpen = false;
    // With spinUpSeconds 2 and the clock at 10, readyAt becomes 12, and TEST UNIT READY answers
    // becoming ready until then.
    if (state_.discPresent) state_.readyAt = core_.clock().Seconds() + core_.config().spinUpSeconds;
}

void MediumCommands::PullTray() {
    // A locked drive ignores the eject button just as it refuses an eject command.
    if (Slot() || Locked()) return;
    state_.trayOpen = true;
    if (core_.config().takeDiscOnEject) state_.discPresent = false;
}

Completion MediumCommands::Execute(const Command& command) {
    switch (command[0]) {
        case 0x00: return TestUnitReady();
        case 0x1B: return StartStopUnit(command);
        case 0x1E: return PreventAllow(command);
        case 0x4A: return GetEventStatus(command);
        case 0x46: return GetConfiguration(command);
        case 0x5A: return ModeSense(command);
        case 0x51: return ReadDiscInformation(command);
        case 0x5B: return CloseTrack(command);
        default: return core_.Refuse(sense::kInvalidOpcode, "medium: unknown operation code");
    }
}

Completion MediumCommands::MediumReadiness() {
    // Checked in this order, so an open tray reports tray-open even with a disc on it, and a
    // present but spinning-up disc reports becoming ready.
    if (state_.trayOpen) return Completion::Check(sense::kNoMediumTrayOpen);
    if (!state_.discPresent) return Completion::Check(Slot() ? sense::kNoMedium : sense::kNoMediumTrayClosed);
    if (core_.clock().Seconds() < state_.readyAt) return Completion::Check(sense::kBecomingReady);
    return Completion::Good();
}

Completion MediumCommands::TestUnitReady() { return MediumReadiness(); }

Completion MediumCommands::StartStopUnit(const Command& command) {
    // Byte 4 holds the power condition in the high nibble, LoEj in bit 1 and Start in bit 0: 0x03
    // loads, 0x02 ejects, and 0x01 only restarts the spin-up timer.
    const std::uint8_t powerCondition = command[4] >> 4;
    const bool loadEject = (command[4] & 0x02) != 0;
    const bool start = (command[4] & 0x01) != 0;
    // A nonzero power condition or a clear LoEj moves nothing, and the command still succeeds.
    if (powerCondition != 0 || !loadEject) {
        if (start && state_.discPresent && !state_.trayOpen && powerCondition == 0)
            state_.readyAt = core_.clock().Seconds() + core_.config().spinUpSeconds;
        return Completion::Good();
    }
    if (start) {  // load
        PushTray();
        return Completion::Good();
    }
    // eject
    if (Locked()) return core_.Refuse(sense::kRemovalPrevented, "eject: medium removal prevented");
    if (Slot()) {
        // A slot has no tray, so ejecting just pushes the disc out.
        state_.discPresent = false;
    } else {
        PullTray();
    }
    return Completion::Good();
}

Completion MediumCommands::PreventAllow(const Command& command) {
    const bool prevent = (command[4] & 0x01) != 0;
    // Bit 1 picks which lock bit 0 sets or clears. Unlocking fully needs both cleared (0x00 and
    // 0x02) or a Reset.
    if ((command[4] & 0x02) != 0) {
        state_.persistentPrevent = prevent;
    } else {
        state_.prevent = prevent;
    }
    return Completion::Good();
}

Completion MediumCommands::GetEventStatus(const Command& command) {
    // Only polled requests are served; the asynchronous form is refused.
    if ((command[1] & 0x01) == 0) return core_.Refuse(sense::kInvalidField, "GET EVENT STATUS: only polled");
    const std::uint32_t allocation = command.Field16(7);
    constexpr std::uint8_t kMediaClass = 0x10;
    // Byte 4 is the host's class request mask; without the media class only the header comes back.
    if ((command[4] & kMediaClass) == 0) {
        const std::uint8_t header[4] = {0x00, 0x02, 0x80, kMediaClass};  // no event available
        return command.Reply(header, allocation);
    }
    // A slot has no door, so an empty slot is reported as an open door.
    const bool doorOpen = Slot() ? !state_.discPresent : state_.trayOpen;
    const std::uint8_t reply[8] = {0x00, 0x06, 0x04, kMediaClass, 0x00,
                                   static_cast<std::uint8_t>((doorOpen ? 0x01 : 0x00) | (state_.discPresent ? 0x02 : 0x00)),
                                   0x00, 0x00};
    return command.Reply(reply, allocation);
}

std::uint16_t MediumCommands::CurrentProfile() const {
    // 0 with no disc or an open tray; then no profile below is flagged current.
    return state_.discPresent && !state_.trayOpen ? core_.config().discProfile : 0;
}

Completion MediumCommands::GetConfiguration(const Command& command) {
    const std::uint8_t requestType = command[1] & 0x03;
    const std::uint32_t startFeature = command.Field16(2);
    const std::uint32_t allocation = command.Field16(7);
    // Type 3 is refused. Type 2 returns only the feature equal to startFeature, and types 0 and 1
    // both return every feature at or above it.
    if (requestType == 3) return core_.Refuse(sense::kInvalidField, "GET CONFIGURATION: request type 3");

    const auto& config = core_.config();
    const std::uint16_t current = CurrentProfile();
    struct Feature {
        std::uint16_t code;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Feature> features;
    {
        // The fourth byte is the additional length, 4 per profile: three profiles give 12.
        std::vector<std::uint8_t> list = {0x00, 0x00, 0x03, static_cast<std::uint8_t>(4 * config.profiles.size())};
        for (std::uint16_t profile : config.profiles) {
            list.push_back(static_cast<std::uint8_t>(profile >> 8));
            list.push_back(static_cast<std::uint8_t>(profile));
            // Flags the profile that matches the loaded disc as current.
            list.push_back(profile == current ? 0x01 : 0x00);
            list.push_back(0x00);
        }
        features.push_back({0x0000, list});
    }
    const std::uint8_t physicalInterface = config.bus == BusType::Usb ? 0x08 : 0x02;
    features.push_back({0x0001, {0x00, 0x01, 0x0B, 0x08, 0x00, 0x00, 0x00, physicalInterface, 0x01, 0x00, 0x00, 0x00}});
    // The tray/slot bit and lock bit here match the ones MODE SENSE puts in byte 6 of page 2Ah.
    const std::uint8_t mechanism = Slot() ? 0x00 : 0x20;
    features.push_back({0x0003, {0x00, 0x03, 0x03, 0x04, static_cast<std::uint8_t>(mechanism | 0x08 | 0x01 | (Locked() ? 0x02 : 0x00)), 0x00, 0x00, 0x00}});

    // An 8-byte header precedes the features, and its first 4 bytes count everything after them.
    // Feature 0 with two profiles alone gives 8 + 12 = 20 bytes and a length of 16.
    std::vector<std::uint8_t> reply(8, 0);
    for (const Feature& feature : features) {
        const bool wanted = requestType == 2 ? feature.code == startFeature : feature.code >= startFeature;
        if (wanted) reply.insert(reply.end(), feature.bytes.begin(), feature.bytes.end());
    }
    PutBe32(reply.data(), static_cast<std::uint32_t>(reply.size() - 4));
    // Bytes 6–7 repeat the current profile, 0 without a loaded disc.
    PutBe16(reply.data() + 6, current);
    return command.Reply(reply, allocation);
}

Completion MediumCommands::ModeSense(const Command& command) {
    const std::uint8_t pageControl = command[2] >> 6;
    const std::uint8_t page = command[2] & 0x3F;
    const std::uint32_t allocation = command.Field16(7);
    if (pageControl == 3) return core_.Refuse(sense::kSavingNotSupported, "MODE SENSE: saved values");
    // A request for all pages (3Fh) is answered with page 2Ah alone, the only page modelled.
    if (page != 0x2A && page != 0x3F) return core_.Refuse(sense::kInvalidField, "MODE SENSE: only page 2Ah");

    constexpr std::uint8_t kPageLength = 0x1C;
    // 8-byte header, 2-byte page header and 0x1C body bytes make 38 in all, so the mode data
    // length, which excludes its own two bytes, is 36.
    std::vector<std::uint8_t> reply(8 + 2 + kPageLength, 0);
    PutBe16(reply.data(), static_cast<std::uint32_t>(reply.size() - 2));
    std::uint8_t* p = &reply[8];
    p[0] = 0x2A;
    p[1] = kPageLength;
    if (pageControl != 1) {  // the changeable mask of this page is all zero
        const auto& config = core_.config();
        p[2] = config.readCapabilities;
        p[3] = config.writeCapabilities;
        p[4] = 0x71;
        p[5] = 0x77;
        p[6] = static_cast<std::uint8_t>((Slot() ? 0x00 : 0x20) | 0x08 | 0x01 | (Locked() ? 0x02 : 0x00));
        p[7] = 0x03;
        PutBe16(p + 8, 0x1B90);   // maximum read speed, kB/s
        PutBe16(p + 10, 0x0100);  // volume levels
        PutBe16(p + 12, 0x0800);  // buffer size, KiB
        PutBe16(p + 14, 0x1B90);  // current read speed
        PutBe16(p + 18, 0x1B90);  // maximum write speed
        PutBe16(p + 20, 0x1B90);  // current write speed
    }
    return command.Reply(reply, allocation);
}

Completion MediumCommands::ReadDiscInformation(const Command& command) {
    if ((command[1] & 0x07) != 0) return core_.Refuse(sense::kInvalidField, "READ DISC INFORMATION: only standard data");
    const Completion ready = MediumReadiness();
    // Without a ready disc the readiness sense is returned instead of disc information.
    if (!ready.good()) return ready;
    const std::uint16_t profile = core_.config().discProfile;
    const bool erasable = profile == 0x0A || profile == 0x13 || profile == 0x14 || profile == 0x1A || profile == 0x12;
    std::vector<std::uint8_t> reply(34, 0);
    // 34 bytes of standard disc information; the length field counts the 32 bytes after itself.
    PutBe16(reply.data(), 32);
    reply[2] = static_cast<std::uint8_t>((erasable ? 0x10 : 0x00) | 0x0E);  // complete session, complete disc
    reply[3] = 1;
    reply[4] = 1;
    reply[5] = 1;
    reply[6] = 1;
    // Byte 7 reports the background-format status kept in MediumState, which CloseTrack can move
    // to Stopped.
    reply[7] = static_cast<std::uint8_t>(state_.format);
    return command.Reply(reply, command.Field16(7));
}

Completion MediumCommands::CloseTrack(const Command& command) {
    const Completion ready = MediumReadiness();
    if (!ready.good()) return ready;
    const std::uint8_t function = command[2] & 0x07;
    // Function 0 stops a running background format unless the formatNeverStops fault holds it.
    // Other functions, or any other status, just succeed.
    if (function == 0 && state_.format == BackgroundFormat::Running && !core_.config().faults.formatNeverStops)
        state_.format = BackgroundFormat::Stopped;
    return Completion::Good();
}

}  // namespace sim
