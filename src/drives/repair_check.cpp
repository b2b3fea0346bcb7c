#include "drives/repair_check.h"

#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "atapi/flash_compare.h"
#include "common/packaging_scheme.h"
#include "drives/update_backend.h"

namespace drives {

bool FlashDiffersFromSlot(atapi::AtapiDevice& device, const common::ImageSlot& slot, std::span<const std::uint8_t> packed,
                          const common::FlashOptions& options, bool specialModel) {
    if (packed.empty() || packed.size() != slot.size || slot.slotKind != 'B' || specialModel || options.ExternalImage)
        return false;
    const auto size = static_cast<std::int32_t>(packed.size());
    const atapi::ImageRoute route{.bootTimeFallback = options.BootTimeFallback};
    // The flash holds the image as the worker writes it: unscrambled where the worker unscrambles,
    // which takes a copy of the package's bytes.
    std::vector<std::uint8_t> unscrambled;
    std::span<const std::uint8_t> image = packed;
    if (atapi::WorkerUnscrambles(packed.data(), size, route)) {
        unscrambled.assign(packed.begin(), packed.end());
        common::ScrambleImage(unscrambled, slot.slotBlock,
                              common::ScrambleKeyByte(std::span<const char>(slot.newRevision.data(), slot.newRevision.size())));
        image = unscrambled;
    }
    // The signature of a banked transfer that failed after its first commit: bank 0 (with the
    // identity) is the package's, a later part is not. A drive that holds other firmware of the
    // same revision differs in bank 0 already and is left as the rules judged it. The boot range
    // counts as tolerated, since whether the boot area was written is decided per update.
    constexpr std::int32_t kFirstBank = 64 * 1024;
    if (size <= kFirstBank) return false;
    if (atapi::CompareFlashWithImage(device, image.data(), kFirstBank, false) != atapi::FlashComparison::Matches)
        return false;
    return atapi::CompareFlashWithImage(device, image.data(), size, false) == atapi::FlashComparison::Differs;
}

void SelectUnlessSelected(atapi::AtapiDevice& device, int ordinal) {
    if (device.CurrentIndex() != ordinal) device.SelectDrive(ordinal);
}

namespace {

// A comparison on a thread of its own, through its own drive object.
struct Helper {
    RepairComparison* comparison = nullptr;
    std::unique_ptr<atapi::AtapiDevice> device;
    std::exception_ptr failure;
    std::thread thread;
};

}  // namespace

void CompareDrivesWithSlots(UpdateBackend& backend, atapi::AtapiDevice& ruleDevice, os::Clock& clock,
                            const common::FlashOptions& options, std::span<RepairComparison> comparisons) {
    if (comparisons.empty()) return;
    // The drive objects are opened here, one after the other: opening one finds every drive
    // through the system's services, which the threads then leave alone.
    const atapi::DeviceSettings settings{.trace = ruleDevice.TraceSink(), .extendedRevisions = ruleDevice.ExtendedRevisions()};
    std::vector<Helper> helpers;
    std::vector<RepairComparison*> onThisThread{&comparisons.front()};
    for (RepairComparison& comparison : comparisons.subspan(1)) {
        auto device = backend.OpenDrive(backend.EntryOf(comparison.ordinal, *backend.DriveByOrdinal(comparison.ordinal)),
                                        settings, {});
        if (device == nullptr) {
            onThisThread.push_back(&comparison);
            continue;
        }
        helpers.push_back({.comparison = &comparison, .device = std::move(device)});
    }

    std::atomic<std::size_t> ended{0};
    for (Helper& helper : helpers) {
        helper.thread = os::StartThread(clock, [&helper, &options, &ended, &clock] {
            try {
                RepairComparison& comparison = *helper.comparison;
                comparison.differs = FlashDiffersFromSlot(*helper.device, comparison.slot, comparison.image, options,
                                                          comparison.specialModel);
            } catch (...) {
                helper.failure = std::current_exception();
            }
            ended.fetch_add(1);
            clock.Notify();
        });
    }

    std::exception_ptr failure;
    try {
        for (RepairComparison* comparison : onThisThread) {
            SelectUnlessSelected(ruleDevice, comparison->ordinal);
            comparison->differs =
                FlashDiffersFromSlot(ruleDevice, comparison->slot, comparison->image, options, comparison->specialModel);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Waiting on the run's clock lets the other threads take their turns on modelled time.
    for (;;) {
        const std::uint64_t seen = clock.Notifications();
        if (ended.load() == helpers.size()) break;
        clock.WaitForNotification(seen, os::Clock::kForever);
    }
    for (Helper& helper : helpers) {
        helper.thread.join();
        if (!failure) failure = helper.failure;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace drives
