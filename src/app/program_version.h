#pragma once
// The program's own version ("1.0.0.0"), as its version record carries it.

namespace app {

const char* ProgramVersion();

}  // namespace app
