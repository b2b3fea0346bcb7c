# AES-128, CMAC and SHA-256: the published primitives, checked by their standard vectors.
target_sources(zerfin_cipher PRIVATE cipher/rijndael.cpp cipher/cmac.cpp cipher/sha256.cpp)
