// The empty driver area as a template for the packaging tool and the tests. It lives apart from
// the program's own area: a program never links this object, so the packaging tool finds exactly
// one area carrying the KEY texts in a program file.
#include "common/driver_area.h"

namespace common {
namespace {

constinit const DriverArea kEmptyDriverArea = ZERFIN_EMPTY_DRIVER_AREA;

}  // namespace

void FillEmptyDriverArea(DriverArea& area) { area = kEmptyDriverArea; }

}  // namespace common
