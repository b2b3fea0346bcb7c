#pragma once
// How a drive's current revision R stands against the new revision N of its image slot. Drives
// that answer the version-scheme probe carry structured revisions: two characters of line, a
// third of variant and a fourth of step (and, in the 7-character form, a sixth of sub-step);
// only revisions of the same line are compared, and variants 'T' and 'V' are never compared.
// Drives that do not answer it are compared by the whole text. Every comparison collates.

#include <string_view>

#include "os/collation.h"

namespace drives {

struct RevisionVerdict {
    bool driveNewer = false;    // R is above N
    bool sameRevision = false;  // R is N
};

// `structured`: the version-scheme probe answered. `extended`: revisions in their 7-character
// form (extended-revision mode on a back-end other than the kernel driver).
RevisionVerdict CompareRevisions(std::string_view drive, std::string_view next, bool structured, bool extended,
                                 const os::Collation& collation);

}  // namespace drives
