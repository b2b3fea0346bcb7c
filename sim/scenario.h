#pragma once
// Scenario files: a plain INI text that describes a simulated machine and its drives. The
// format is documented in docs/simulator.md. Loading refuses an unknown section or key and a
// malformed value, naming the file, the line and the key.

#include <string>

#include "sim/machine.h"

namespace sim {

struct ScenarioError {
    std::string file;
    int line = 0;
    std::string key;  // empty for errors of a whole line or section
    std::string message;

    // "file:line: key: message"
    std::string Text() const;
};

// Fills `machine` from the scenario file at `path` (relative paths inside it are taken from the
// file's folder). False with `error` on the first problem; the machine may then be partly filled.
bool LoadScenario(const std::string& path, Machine& machine, ScenarioError& error);

// The same from a text, with the name used in messages and the folder relative paths start from.
bool LoadScenarioText(const std::string& text, const std::string& fileName, const std::string& baseDirectory,
                      Machine& machine, ScenarioError& error);

}  // namespace sim
