#pragma once
// The IDE timing around a kernel-driver update, through the driver's requests: the SiS 5513
// controller's timing for the drive's position (found on the PCI bus, saved, slowed for the
// programming, put back) and the drive's DMA mode (read before, set again after the reset).

#include <cstdint>

#include "lowlevel/mtk_driver_link.h"
#include "os/clock.h"

namespace lowlevel {

class MtkIdeTiming {
public:
    MtkIdeTiming(MtkDriverLink& link, os::Clock& clock) : link_(link), clock_(clock) {}

    void DetectSis();
    bool SisFound() const { return sisFound_; }
    // The controller's timing registers of both channels; nothing without a SiS controller.
    void SaveSisTiming();
    void SlowSisTiming(std::uint16_t basePort, std::uint8_t driveSelect);
    void RestoreSisTiming();

    void ReadDmaMode();
    void RestoreDmaMode();

private:
    MtkDriverLink& link_;
    os::Clock& clock_;

    bool sisFound_ = false;
    std::uint32_t sisAddress_ = 0;
    std::uint32_t savedTiming40_ = 0;
    std::uint32_t savedTiming44_ = 0;

    std::uint8_t multiwordMode_ = 0;
    bool multiwordSelected_ = false;
    std::uint8_t ultraMode_ = 0;
    bool ultraSelected_ = false;
};

}  // namespace lowlevel
