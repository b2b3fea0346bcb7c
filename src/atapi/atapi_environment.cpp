// The operating-system services of a drive object on the running system.
#include "atapi/atapi_device.h"

#include "common/os_info.h"

namespace atapi {

SystemFacts FactsOf(common::OSInfo& info) { return {.isNT = info.IsNT, .wow64 = info.IsWow64()}; }

AtapiEnvironment SystemEnvironment() {
    SystemFacts facts;
#if defined(_WIN32)
    common::OSInfo info({.system = os::System(), .registry = os::SystemRegistry(), .libraries = os::SystemLibraries()});
    facts = FactsOf(info);
#endif
    return {.storage = os::SystemStorage(), .aspi = os::SystemAspi(), .clock = os::SystemClock(), .facts = facts,
            .showError = {}};
}

}  // namespace atapi
