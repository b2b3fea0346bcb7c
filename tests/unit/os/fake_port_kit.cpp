// A stand-in for the port-I/O kit's library, loaded by the Windows tests of its binding: the
// ports are memory, words little-endian over two byte ports. The state query fails until port
// 0x71 has been read as a word, so a binding that skips its test access stays unusable.
#include <cstdint>

#define KIT_EXPORT extern "C" __declspec(dllexport)

namespace {
std::uint8_t ports[65536 + 1];
bool testAccessSeen = false;
}  // namespace

KIT_EXPORT int __stdcall Inport(int port) { return ports[port & 0xFFFF]; }

KIT_EXPORT void __stdcall Outport(int port, int value) { ports[port & 0xFFFF] = static_cast<std::uint8_t>(value); }

KIT_EXPORT int __stdcall InportW(int port) {
    const int at = port & 0xFFFF;
    if (at == 0x71) testAccessSeen = true;
    return ports[at] | (ports[at + 1] << 8);
}

KIT_EXPORT void __stdcall OutportW(int port, int value) {
    const int at = port & 0xFFFF;
    ports[at] = static_cast<std::uint8_t>(value);
    ports[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

KIT_EXPORT int __stdcall GetLastState(char* text) {
    text[0] = '\0';
    return testAccessSeen ? 0 : 1;
}
