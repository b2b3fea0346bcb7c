// The empty port-I/O kit area as a template for the packaging tool and the tests, apart from the
// program's own area, so that a program file carries exactly one area with the KEY texts.
#include "common/port_io_kit_area.h"

namespace common {
namespace {

constinit const PortIoKitArea kEmptyPortIoKitArea = ZERFIN_EMPTY_PORT_IO_KIT_AREA;

}  // namespace

void FillEmptyPortIoKitArea(PortIoKitArea& area) { area = kEmptyPortIoKitArea; }

}  // namespace common
