/*
 * Reads the local clock once per call and renders it in one of two ways: the user's short date and
 * time formats joined by a space, or a fixed zero-padded year-month-day-hour-minute-second stamp.
 */
#include <windows.h>

#include <cstdio>

#include "os/local_time.h"
#include "os/win32/utf.h"

namespace os {

std::string LocalDateTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t date[128] = {};
    wchar_t time[128] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128);
    return win32::Narrow(date) + " " + win32::Narrow(time);
}

std::string LocalFileStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    return text;
}

}  // namespace os
