target_sources(zerfin_sim PRIVATE fake_clock.cpp)
