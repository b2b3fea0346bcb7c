# AES-128 and CMAC: the published primitives, checked by their standard vectors.
target_sources(zerfin_cipher PRIVATE cipher/rijndael.cpp cipher/cmac.cpp)
