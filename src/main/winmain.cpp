// Entry point of zerfin.exe. For now it decodes the embedded configuration block and ends;
// the main window takes over here once it exists.
#include <windows.h>

#include "app/config_decoder.h"
#include "main/embedded_regions.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        app::FlashOptions options;
        app::ConfigError error;
        if (!app::DecodeConfigBlock(g_EmbeddedRegions.Config, options, error)) return 1;
        return 0;
    } catch (...) {
        return 1;
    }
}
