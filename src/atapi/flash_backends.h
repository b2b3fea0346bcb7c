#pragma once
// What the flash worker needs of the two back-ends that bypass the storage stack: the MediaTek
// kernel driver (MtkDriver) and the port-level serial flash (TSerialDriver). Each is one object
// per process; the worker is the only one using it while it runs.

#include <cstdint>

#include "atapi/thread_parameter.h"

namespace atapi {

// The kernel-driver back-end.
class KernelDriverFlash {
public:
    virtual ~KernelDriverFlash() = default;

    // Outcome of the last flash sequence: 0 when the image was written and verified.
    virtual std::uint8_t ResultCode() const = 0;
    virtual void SetResultCode(std::uint8_t code) = 0;

    // Takes the parameters (the image, its length, write or dump, keep area, callbacks).
    virtual void SetFlashParameter(const atapi::_MTKFLASH_PARAMETER& parameter) = 0;
    // Runs the whole sequence on the selected position; ResultCode tells how it ended.
    virtual void RunFlashSequence() = 0;
};

// The port-level serial-flash back-end.
class PortFlash {
public:
    virtual ~PortFlash() = default;

    // Where the update reports its progress and step texts; none reports nothing.
    virtual void SetProgress(atapi::UpdateProgress* progress) = 0;
    // The image stays the caller's.
    virtual void SetImage(std::uint8_t* image, std::uint32_t length) = 0;
    // Writes the image into the selected drive's flash.
    virtual bool Update() = 0;
    // Outcome of the last update: 0 success.
    virtual std::int32_t ResultCode() const = 0;
};

}  // namespace atapi
