#pragma once
// What the drives answered, kept for the run: the standard and extended INQUIRY data, the
// vendor revision, the flash identification and the flash blocks read with DF 83 or READ BUFFER
// of the flash buffer (the first 16 KiB of the flash). These answers
// depend only on the firmware in a drive's flash, so the drive list, the matching rules and every
// drive object of an update (each of which scans all drives again) ask each drive once.
//
// A drive's answers are dropped whenever it may have changed: before and after any command that
// is not a plain read (a transfer, a commit, a download, a register write, a tray command), when
// it reports UNIT ATTENTION (a reset or a power change), and when a caller asks for its identity
// from the drive itself (the re-identification after an update). Only successful answers are
// kept, so a drive that fails a read is asked again every time.
//
// Thread-safe: the user-interface thread and the flash workers share one object. An answer that
// crossed a drop on its way (another thread changed the drive meanwhile) is not kept.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "atapi/cdb_templates.h"

namespace atapi {

class DriveAnswers {
public:
    struct Answer {
        std::vector<std::uint8_t> data;  // the bytes the drive moved, `transferred` of them
        std::uint8_t senseKey = 0;
        std::uint8_t asc = 0;
        std::uint8_t ascq = 0;
    };

    // A command whose successful answer is kept.
    static bool Kept(const Cdb& cdb);
    // A read of the drive's flash (DF 83 of the flash memory space, READ BUFFER of buffer F0h).
    static bool IsFlashRead(const Cdb& cdb);
    // A read that leaves the drive as it was: it neither drops nor is dropped.
    static bool LeavesDriveUnchanged(const Cdb& cdb);

    // The drop count of `drive`, taken before a kept command is sent.
    std::uint64_t Generation(const std::string& drive);
    // The answer kept for exactly this command and length; false when there is none.
    bool Find(const std::string& drive, const Cdb& cdb, std::uint32_t length, Answer& answer);
    // Keeps an answer unless `drive` was dropped since `generation` was taken.
    void Keep(const std::string& drive, std::uint64_t generation, const Cdb& cdb, std::uint32_t length,
              Answer answer);
    // Drops everything kept for `drive`.
    void Forget(const std::string& drive);

    // How many commands were answered from what was kept (for the benchmark's figures).
    std::uint64_t AnsweredCount();

private:
    using Key = std::pair<Cdb, std::uint32_t>;
    struct DriveEntry {
        std::uint64_t generation = 0;
        std::map<Key, Answer> answers;
    };

    std::mutex mutex_;
    std::map<std::string, DriveEntry> drives_;
    std::uint64_t answered_ = 0;
};

}  // namespace atapi
