target_sources(zerfin_cipher PRIVATE atapi/rijndael.cpp atapi/cmac.cpp)
