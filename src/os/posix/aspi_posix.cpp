// ASPI exists only on Windows: elsewhere the library is never found.
#include "os/aspi.h"

namespace os {

AspiLibrary& SystemAspi() {
    static MissingAspiLibrary library;
    return library;
}

}  // namespace os
