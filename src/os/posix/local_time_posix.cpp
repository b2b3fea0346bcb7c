/*
 * Both texts come from strftime on localtime_r's reading of now; when that fails, the zeroed
 * buffer gives an empty string.
 */
#include <ctime>

#include "os/local_time.h"

namespace os {

std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[128] = {};
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%x %X", &local);
    return text;
}

std::string LocalFileStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace os
