/*
 * Applies the start-up rules on power and administrator rights. Each returns true when the run
 * must stop and leaves the exit code to the caller. The power check logs "POWER=0" and shows a
 * warning through the presenter. The administrator rule turns a non-admin NT user into an
 * access-denied status.
 */
#include "app/preflight.h"

#include "common/texts.h"

namespace app {

using common::FlashOptions;
using common::Gate;
using common::Language;
using common::LanguageOf;
using common::OSInfo;
using common::Str;
using common::TextId;

namespace {

constexpr std::uint8_t kAcOffline = 0;
constexpr std::uint8_t kBatteryLow = 2;
constexpr std::uint8_t kBatteryCritical = 4;
constexpr std::uint32_t kAccessDenied = 5;

}  // namespace

bool PowerRefusesRun(os::SystemInfo& system) {
    os::PowerStatus status;
    if (!system.ReadPowerStatus(status)) return false;
    // The flag is compared for equality, so a combined value such as low plus charging does not
    // refuse.
    return status.acLineStatus == kAcOffline &&
           (status.batteryFlag == kBatteryLow || status.batteryFlag == kBatteryCritical);
}

bool PowerCheckEndsRun(const FlashOptions& options, os::SystemInfo& system, MessagePresenter& messages,
                       common::RunLog* log) {
    // The power status is not read at all when CheckPower is off.
    if (!options.CheckPower || !PowerRefusesRun(system)) return false;
    if (log != nullptr) log->LogLine("POWER=0");
    const Language language = LanguageOf(options.Language);
    // The owner is left null, so the presenter puts in the main window; the caption also arms the
    // closing.
    messages.Show(Gate::Silence, {Str(TextId::PowerInsufficient, language), Str(TextId::CaptionWarning, language),
                                  ui::MessageButtons::Ok, ui::MessageIcon::Warning, false, nullptr});
    return true;
}

bool AdministratorRefusesRun(const FlashOptions& options, std::uint32_t lastOpenError, OSInfo& osInfo) {
    if (options.SkipAdminCheck) return false;
    std::uint32_t status = lastOpenError;
    // On NT a non-admin forces 5 whatever the open error was; otherwise the open error alone
    // decides.
    if (osInfo.IsNT && !osInfo.IsAdmin()) status = kAccessDenied;
    return status == kAccessDenied;
}

}  // namespace app
