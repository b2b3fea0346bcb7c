#pragma once
// The local date and time as the user's settings write them.

#include <string>

namespace os {

// The system's short date format, a space, and its long time format (Windows: the user's regional
// settings; POSIX: the locale's %x and %X).
std::string LocalDateTimeText();

// The local date and time for a file name: "YYYYMMDD-HHMMSS", whatever the user's settings.
std::string LocalFileStamp();

}  // namespace os
