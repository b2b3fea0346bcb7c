target_sources(zerfin_cipher PRIVATE atapi/rijndael.cpp atapi/cmac.cpp)
target_sources(zerfin_core PRIVATE atapi/hi_timer.cpp)
target_sources(zerfin_core PRIVATE atapi/command_trace.cpp)
