// Helpers that combine builders into answers: tray and disc state, readiness waits, the kind of
// drive, the extended inquiry and the flash identification, and the sense comparisons.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/extended_reply.h"
#include "atapi/sense_codes.h"
#include "atapi/wait_timings.h"

namespace atapi {
namespace {

constexpr std::uint8_t kEventClassMedia = 0x10;
constexpr std::uint16_t kFeatureRemovableMedium = 0x0003;
constexpr std::uint16_t kExtendedInquiryLength = 240;
constexpr std::uint8_t kExtendedInquiryControl = 0x40;
constexpr std::uint32_t kExtendedReplyCleared = 512;
constexpr const char* kFormatTags[] = {"KALDORIT", "RUZARIDA"};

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

std::uint8_t AtapiDevice::BackgroundFormatStatus() {
    if (!ReadDiscInformation(256)) return 4;
    return ReplyBuffer()[7] & 0x03;
}

bool AtapiDevice::IsTrayOpen() { return GetEventStatus(true, kEventClassMedia, 8) && (ReplyBuffer()[5] & 0x01) != 0; }

bool AtapiDevice::LoadTray() { return StartStopUnit(false, 0, true, true); }

bool AtapiDevice::EjectTray() { return StartStopUnit(false, 0, true, false); }

bool AtapiDevice::StopUnit() { return StartStopUnit(false, 0, false, false); }

bool AtapiDevice::HasFeature(std::uint16_t feature) {
    if (!GetConfiguration(2, feature, 1024)) return false;
    return BigEndian16(2) >= 8 && BigEndian16(8) == feature;
}

bool AtapiDevice::IsSlotLoading() {
    // Loading mechanism 0 (caddy or slot) in the top bits of the feature's first data byte.
    return HasFeature(kFeatureRemovableMedium) && ReplyBuffer()[11] > 1 && ReplyBuffer()[12] < 32;
}

std::uint8_t AtapiDevice::DriveClass() {
    ClearUnitAttention();
    if (!ModeSense10(false, 0, 0x2A, 42)) return kClassUnknown;
    // Capabilities page bytes 2 and 3 behind the 8-byte header.
    const bool readsDvdRom = (ReplyBuffer()[10] & 0x08) != 0;
    const bool writesCdR = (ReplyBuffer()[11] & 0x01) != 0;
    const bool writesCdRw = (ReplyBuffer()[11] & 0x02) != 0;
    if (!writesCdR && !readsDvdRom) return kClassCdRom;
    if (readsDvdRom && !writesCdRw) return kClassDvdRom;
    if (writesCdRw && !readsDvdRom) return kClassCdWriter;

    if (!GetConfiguration(2, 0, 248)) return kClassCombo;
    // The profile list: every descriptor counts, so a profile listed twice adds twice.
    const std::uint8_t* reply = ReplyBuffer();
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
bool AtapiDevice::ClearUnitAttention() {
    for (int attempt = 0; attempt < kUnitAttentionLimit; ++attempt) {
        if (TestUnitReady() || !SenseKeyIs(kSenseUnitAttention)) return true;
    }
    return false;
}

bool AtapiDevice::WaitReady(double seconds) {
    const bool limited = seconds > 0;
    if (limited) generalTimer_.Start(true);
    bool timedOut = false;
    for (;;) {
        PumpMessages();
        TestUnitReady();
        const bool busy = SenseIs(kSenseNotReady, kAscNotReady) || SenseKeyIs(kSenseUnitAttention) ||
                          (status_.result != 1 && status_.result != 2);
        if (!busy) break;
        if (limited && generalTimer_.RunningSeconds() >= seconds) {
            timedOut = true;
            break;
        }
        HiTimer pause(clock_);
        pause.WaitMilliseconds(kBusyPauseMilliseconds);
    }
    TestUnitReady();
    if (limited) generalTimer_.Stop();
    return !timedOut;
}

bool AtapiDevice::NoMediumPresent() {
    WaitReady(30);
    return SenseIs(kSenseNotReady, kAscMediumNotPresent);
}

bool AtapiDevice::ReadFlashId() {
    if (ExtendedInquiry() && BigEndian16(104) > 4 && BigEndian16(106) != 0xFFFF) {
        std::memcpy(ReplyBuffer(), ReplyBuffer() + 106, 4);
        return true;
    }
    if (!Vendor().ReadFlashIdCommand()) return false;
    const std::uint8_t* reply = ReplyBuffer();
    return std::any_of(reply, reply + 128, [](std::uint8_t b) { return b != 0; });
}

bool AtapiDevice::ExtendedInquiry() {
    if (reply_.size == 0) return RefuseCommand(TemplateOf(CdbTemplate::Inquiry));
    std::memset(ReplyBuffer(), 0, kExtendedReplyCleared);
    if (!Inquiry(false, false, 0, kExtendedInquiryLength, kExtendedInquiryControl)) return false;
    const char* tag = reinterpret_cast<const char*>(ReplyBuffer() + 96);
    const bool tagged = std::any_of(std::begin(kFormatTags), std::end(kFormatTags),
                                    [tag](const char* known) { return std::strncmp(tag, known, 8) == 0; });
    return tagged && BigEndian16(104) >= extended_reply::kMinimumExtendedLength;
}

bool AtapiDevice::SenseIs(std::uint8_t key, std::uint8_t asc) const {
    return status_.senseKey == key && status_.asc == asc;
}

bool AtapiDevice::SenseKeyIs(std::uint8_t key) const { return status_.senseKey == key; }

std::uint16_t AtapiDevice::BigEndian16(std::uint32_t offset) const {
    if (reply_.size < 2 || offset > reply_.size - 2) return 0;
    const std::uint8_t* reply = reply_.data.get();
    return static_cast<std::uint16_t>(reply[offset] << 8 | reply[offset + 1]);
}

}  // namespace atapi
