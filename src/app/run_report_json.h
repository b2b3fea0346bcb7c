#pragma once
// The run's report as one JSON document (its schema: docs/report.schema.json), and its writing
// through the program's file writer, which never follows a link planted at the report's name.

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "common/config_block.h"
#include "common/flash_options.h"
#include "common/os_info.h"
#include "os/files.h"
#include "os/system_info.h"

namespace app {

// The version of the document's layout; a reader checks it before anything else.
inline constexpr int kReportFormat = 1;

// What the end of the run knows beside the record.
struct ReportFacts {
    common::ConfigBlock& block;
    bool blockDecoded = false;  // the image slots can be read
    const common::FlashOptions& options;
    common::OSInfo& osInfo;
    os::SystemInfo& system;
    std::int32_t exitCode = 0;
    std::vector<std::string> arguments;  // the command line without the program name
};

// The document, indented, ending in a line end. Texts that are not UTF-8 are written with the
// replacement character.
std::string RunReportDocument(RunReport& report, const ReportFacts& facts);

// Writes `document` to `path` (replacing it); false with `why` when the file is refused or fails.
bool WriteRunReport(os::Files& files, const std::string& path, const std::string& document, os::WriteRefusal& why);

}  // namespace app
