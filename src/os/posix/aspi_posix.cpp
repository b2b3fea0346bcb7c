// ASPI exists only on Windows: elsewhere the library is never found.
#include "os/aspi.h"

namespace os {
namespace {

class MissingAspiLibrary final : public AspiLibrary {
public:
    std::unique_ptr<AspiManager> Load(AspiLoadError& error) override {
        error = AspiLoadError::LibraryMissing;
        return nullptr;
    }
};

}  // namespace

AspiLibrary& SystemAspi() {
    static MissingAspiLibrary library;
    return library;
}

}  // namespace os
