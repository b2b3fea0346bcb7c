#pragma once
// The port-I/O kit's library as the program loads it: "ntport.dll" loaded by the full path of the
// copy the program wrote into the system directory (never by its bare name, which a system
// without a narrowed search would look for beside the program first), its byte and word
// transfers and its state query bound by name ("Inport", "Outport", "InportW", "OutportW",
// "GetLastState"; the kit's 32-bit transfers are not used). On the NT family the kit's kernel
// driver (the service "zntport") gives the library the ports; without it running the library's
// calls fail, which its state query tells.

#include <memory>
#include <string>

#include "os/port_io.h"

namespace os {

class PortIoLibrary {
public:
    virtual ~PortIoLibrary() = default;

    // Loads the library at `path`, a full path ("C:\WINDOWS\system32\ntport.dll"), and binds the
    // five entry points, then makes the test access: a word read from port 0x71, then the state
    // query with a 292-byte text buffer. Returns null when `path` is not a full path (nothing is
    // searched for), the library does not load or an entry point is missing (`failure` says
    // which); otherwise the transfers, usable exactly when the state query answered 0 (`failure`
    // says so when not). Destroying the returned object releases the library.
    virtual std::unique_ptr<PortIo> Load(const std::string& path, std::string& failure) = 0;
};

// The kit's library on the running Windows (LoadLibraryExW / GetProcAddress). Windows builds only.
PortIoLibrary& SystemPortIoLibrary();

}  // namespace os
