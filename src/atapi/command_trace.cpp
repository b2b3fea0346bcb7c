#include "atapi/command_trace.h"

#include <cmath>
#include <cstdio>

namespace atapi {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The line is built by hand into a buffer on the stack: a traced command costs a few hundred
// instructions instead of a formatting call per field. Every field writes what "%02X", "%lX", "%f"
// would.
class LineWriter {
public:
    void Text(std::string_view text) {
        for (char c : text) buffer_[length_++] = c;
    }
    void Hex2(std::uint8_t value) {
        buffer_[length_++] = kHexDigits[value >> 4];
        buffer_[length_++] = kHexDigits[value & 0x0F];
    }
    void Hex(std::uint32_t value) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = kHexDigits[value & 0x0F];
            value >>= 4;
        } while (value != 0);
        while (count > 0) buffer_[length_++] = digits[--count];
    }
    void Unsigned(std::uint64_t value, int minimumDigits) {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || count < minimumDigits);
        while (count > 0) buffer_[length_++] = digits[--count];
    }
    // "%f": six decimals, rounded as printf rounds the exact binary value. The quick path is taken
    // only where its rounding cannot differ (the scaled value is far from a half); the rest goes
    // through the C library.
    void Seconds(double value) {
        // Below this the product's rounding error (under 2e-6) cannot move the scaled value across
        // the half-way point the quick path keeps clear of.
        constexpr double kLargest = 1e4;
        if (value >= 0.0 && value < kLargest) {
            const double scaled = value * 1e6;
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 1e-3) {
                const auto micro = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
                Unsigned(micro / 1'000'000, 1);
                buffer_[length_++] = '.';
                Unsigned(micro % 1'000'000, 6);
                return;
            }
        }
        char text[400];
        const int written = std::snprintf(text, sizeof text, "%f", value);
        if (written <= 0) return;
        const auto length = static_cast<std::size_t>(written);
        Text(std::string_view(text, length < sizeof text ? length : sizeof text - 1));
    }
    std::string_view View() const { return {buffer_, length_}; }

private:
    char buffer_[512];
    std::size_t length_ = 0;
};

void AppendCommandLine(std::string& text, const CommandStatus& last, std::string_view lineEnd) {
    LineWriter line;
    line.Text("CDB[");
    for (std::size_t i = 0; i < last.cdb.size(); ++i) {
        if (i != 0) line.Text(", ");
        line.Hex2(last.cdb[i]);
    }
    line.Text("], Elapsed time: ");
    line.Seconds(last.elapsed);
    line.Text(", XferSize: ");
    line.Hex(last.transferred);
    line.Text("h, Timeout: ");
    line.Text(last.timedOut ? "Yes" : "No");
    line.Text(", Sensekey: ");
    line.Hex2(last.senseKey);
    line.Text("/");
    line.Hex2(last.asc);
    line.Text("/");
    line.Hex2(last.ascq);
    line.Text(lineEnd);
    text.append(line.View());
}

}  // namespace

std::string ComposeTrace(const CommandStatus& last, std::string_view message, std::string_view lineEnd) {
    std::string text;
    const bool marker = message.find(kCommandTraceMarker) != std::string_view::npos;
    if (!marker) {
        text.reserve(message.size() + 1 + lineEnd.size() + (last.result == 1 ? 0 : 160));
        text.append(message);
        text.push_back(' ');
        text.append(lineEnd);
        if (last.result == 1) return text;
    }
    AppendCommandLine(text, last, lineEnd);
    return text;
}

void WriteTrace(os::AppendFile* sink, const CommandStatus& last, std::string_view message) {
    if (sink == nullptr) return;
    // A message that breaks its own lines (rare) goes the converting way, so the bytes stay the same.
    if (sink->LineEnd() != "\n" && message.find('\n') != std::string_view::npos) {
        sink->Write(ComposeTrace(last, message));
        return;
    }
    sink->WriteLines(ComposeTrace(last, message, sink->LineEnd()));
}

}  // namespace atapi
