#include "atapi/command_trace.h"

#include <cstdarg>
#include <cstdio>

namespace atapi {
namespace {

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void AppendFormat(std::string& text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        const std::size_t offset = text.size();
        text.resize(offset + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data() + offset, static_cast<std::size_t>(length) + 1, format, arguments);
        text.resize(offset + static_cast<std::size_t>(length));
    }
    va_end(arguments);
}

void AppendCommandLine(std::string& text, const CommandStatus& last) {
    const auto& c = last.cdb;
    AppendFormat(text, "CDB[%02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X], ", c[0], c[1],
                 c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    AppendFormat(text, "Elapsed time: %f, ", last.elapsed);
    AppendFormat(text, "XferSize: %lXh, ", static_cast<unsigned long>(last.transferred));
    AppendFormat(text, "Timeout: %s, ", last.timedOut ? "Yes" : "No");
    AppendFormat(text, "Sensekey: %02X/%02X/%02X\n", last.senseKey, last.asc, last.ascq);
}

}  // namespace

std::string ComposeTrace(const CommandStatus& last, std::string_view message) {
    std::string text;
    const bool marker = message.find(kCommandTraceMarker) != std::string_view::npos;
    if (!marker) {
        text.append(message);
        text.append(" \n");
        if (last.result == 1) return text;
    }
    AppendCommandLine(text, last);
    return text;
}

void WriteTrace(os::AppendFile* sink, const CommandStatus& last, std::string_view message) {
    if (sink == nullptr) return;
    sink->Write(ComposeTrace(last, message));
}

}  // namespace atapi
