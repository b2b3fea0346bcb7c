#pragma once
// The choice of the run's drive back-end from the options, made once at start-up: the port level
// (option "serial flash" without the kernel driver), the kernel driver, or the storage stack.

#include <memory>

#include "atapi/atapi_device.h"
#include "common/environment.h"
#include "common/flash_options.h"
#include "drives/update_backend.h"
#include "ui/form.h"

namespace app {

struct BackendSeams {
    const common::Environment& environment;
    bool ntFamily = true;
    // The storage stack's drive environment.
    atapi::AtapiEnvironment drives;
    // The window the port level's "Please wait..." banner shows over; its back-end runs the
    // message pump.
    ui::Form& owner;
    drives::LogSink log;
};

// The back-end the options ask for, its drives found; null when it cannot be made (the kernel
// driver is unavailable, the ports cannot be reached, the system refused the storage stack's
// drive object): no drive can be reached.
std::unique_ptr<drives::UpdateBackend> CreateUpdateBackend(const common::FlashOptions& options,
                                                           const BackendSeams& seams);

}  // namespace app
