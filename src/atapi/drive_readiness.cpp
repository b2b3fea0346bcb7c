// Answers made of standard commands: tray and disc state, readiness waits, the kind of drive.
#include "atapi/drive_readiness.h"

#include "atapi/atapi_device.h"
#include "atapi/sense_codes.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

constexpr std::uint8_t kEventClassMedia = 0x10;
constexpr std::uint16_t kFeatureRemovableMedium = 0x0003;

// Profile numbers (low byte) of the DVD recordable formats and the weight each adds.
struct ProfileWeight {
    std::uint8_t profile;
    int weight;
};
constexpr ProfileWeight kRecordableProfiles[] = {
    {.profile = 0x11, .weight = 1},  // DVD-R
    {.profile = 0x13, .weight = 2},  // DVD-RW restricted overwrite
    {.profile = 0x1B, .weight = 4},  // DVD+R
    {.profile = 0x1A, .weight = 8},  // DVD+RW
};

// The class a sum of weights stands for; any sum not listed is a combination drive.
struct ClassOfSum {
    int sum;
    std::uint8_t driveClass;
};
constexpr ClassOfSum kClassesBySum[] = {
    {.sum = 1, .driveClass = kClassDvdMinusR},
    {.sum = 2, .driveClass = kClassDvdMinusRwOnly},
    {.sum = 3, .driveClass = kClassDvdMinusRAndRw},
    {.sum = 4, .driveClass = kClassDvdPlusR},
    {.sum = 12, .driveClass = kClassDvdPlusRAndRw},
    {.sum = 15, .driveClass = kClassAllDvdRecordable},
};

}  // namespace

std::uint8_t DriveReadiness::BackgroundFormatStatus() {
    if (!commands_.ReadDiscInformation(256)) return 4;
    return device_.ReplyBuffer()[7] & 0x03;
}

bool DriveReadiness::IsTrayOpen() { return commands_.GetEventStatus(true, kEventClassMedia, 8) && (device_.ReplyBuffer()[5] & 0x01) != 0; }

bool DriveReadiness::LoadTray() { return commands_.StartStopUnit(false, 0, true, true); }

bool DriveReadiness::EjectTray() { return commands_.StartStopUnit(false, 0, true, false); }

bool DriveReadiness::StopUnit() { return commands_.StartStopUnit(false, 0, false, false); }

bool DriveReadiness::HasFeature(std::uint16_t feature) {
    if (!commands_.GetConfiguration(2, feature, 1024)) return false;
    return device_.BigEndian16(2) >= 8 && device_.BigEndian16(8) == feature;
}

bool DriveReadiness::IsSlotLoading() {
    // Loading mechanism 0 (caddy or slot) in the top bits of the feature's first data byte.
    return HasFeature(kFeatureRemovableMedium) && device_.ReplyBuffer()[11] > 1 && device_.ReplyBuffer()[12] < 32;
}

std::uint8_t DriveReadiness::DriveClass() {
    ClearUnitAttention();
    if (!commands_.ModeSense10(false, 0, 0x2A, 42)) return kClassUnknown;
    // Capabilities page bytes 2 and 3 behind the 8-byte header.
    const bool readsDvdRom = (device_.ReplyBuffer()[10] & 0x08) != 0;
    const bool writesCdR = (device_.ReplyBuffer()[11] & 0x01) != 0;
    const bool writesCdRw = (device_.ReplyBuffer()[11] & 0x02) != 0;
    if (!writesCdR && !readsDvdRom) return kClassCdRom;
    if (readsDvdRom && !writesCdRw) return kClassDvdRom;
    if (writesCdRw && !readsDvdRom) return kClassCdWriter;

    if (!commands_.GetConfiguration(2, 0, 248)) return kClassCombo;
    // The profile list: every descriptor counts, so a profile listed twice adds twice.
    const std::uint8_t* reply = device_.ReplyBuffer();
    int sum = 0;
    for (int i = 0; i < reply[11]; i += 4) {
        for (const auto& recordable : kRecordableProfiles) {
            if (reply[13 + i] == recordable.profile) sum += recordable.weight;
        }
    }
    for (const auto& entry : kClassesBySum) {
        if (entry.sum == sum) return entry.driveClass;
    }
    return kClassCombo;
}

// A drive queues a few unit attentions after a reset or a medium change; one that reports it
// without end would otherwise hold the program here for ever.
bool DriveReadiness::ClearUnitAttention() {
    for (int attempt = 0; attempt < kUnitAttentionLimit; ++attempt) {
        if (commands_.TestUnitReady() || !device_.Status().SenseKeyIs(kSenseUnitAttention)) return true;
    }
    return false;
}

bool DriveReadiness::WaitReady(double seconds) {
    const bool limited = seconds > 0;
    HiTimer waited(device_.Clock());
    if (limited) waited.Start(true);
    bool timedOut = false;
    for (;;) {
        PumpMessages();
        commands_.TestUnitReady();
        const CommandStatus& status = device_.Status();
        const bool busy = status.SenseIs(kSenseNotReady, kAscNotReady) || status.SenseKeyIs(kSenseUnitAttention) ||
                          (status.result != 1 && status.result != 2);
        if (!busy) break;
        if (limited && waited.RunningSeconds() >= seconds) {
            timedOut = true;
            break;
        }
        HiTimer pause(device_.Clock());
        pause.WaitMilliseconds(kBusyPauseMilliseconds);
    }
    commands_.TestUnitReady();
    return !timedOut;
}

bool DriveReadiness::NoMediumPresent() {
    WaitReady(30);
    return device_.Status().SenseIs(kSenseNotReady, kAscMediumNotPresent);
}

}  // namespace atapi
