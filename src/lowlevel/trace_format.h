#pragma once
// printf-style formatting of the device manager's trace lines.

#include <string>

namespace lowlevel {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lowlevel
