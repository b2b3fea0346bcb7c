/*
 * Decides how a drive's revision stands against its slot's new revision. Unstructured revisions
 * are collated whole. Structured ones are compared position by position through rule_text's
 * 1-based cuts, which give empty text past the end, so short revisions are compared without
 * running off the text.
 */
#include "drives/revision_compare.h"

#include "drives/rule_text.h"

namespace drives {

using rule_text::CharAt;
using rule_text::Range;

RevisionVerdict CompareRevisions(std::string_view drive, std::string_view next, bool structured, bool extended,
                                 const os::Collation& collation) {
    const auto compare = [&collation](std::string_view a, std::string_view b) {
        return rule_text::CollatingCompare(collation, a, b);
    };
    RevisionVerdict verdict;
    if (!structured) {
        const int order = compare(drive, next);
        verdict.driveNewer = order > 0;
        verdict.sameRevision = order == 0;
        return verdict;
    }

    // Another line of drives: nothing to compare, the update is offered.
    if (compare(Range(drive, 1, 2), Range(next, 1, 2)) != 0) return verdict;

    // Same variant: the step decides. If the drive's fourth character collates below the slot's,
    // step is -1 and both flags stay false, which offers the update.
    if (compare(CharAt(drive, 3), CharAt(next, 3)) == 0) {
        const int step = compare(CharAt(drive, 4), CharAt(next, 4));
        if (step != 0) {
            verdict.driveNewer = step > 0;
            return verdict;
        }
        // Position 5 is a separator and is never compared.
        if (extended && drive.size() >= 6 && next.size() >= 6) {
            const int subStep = compare(CharAt(drive, 6), CharAt(next, 6));
            verdict.driveNewer = subStep > 0;
            verdict.sameRevision = subStep == 0;
            return verdict;
        }
        verdict.sameRevision = true;
        return verdict;
    }

    const auto special = [](std::string_view c) {
        const std::string upper = rule_text::Upper(c);
        return upper == "T" || upper == "V";
    };
    // Different variants, neither 'T' nor 'V' (in either case): characters 3 and 4 are collated
    // together, so the variant outranks the step. With a 'T' or 'V' on either side, the drive is
    // never newer.
    if (!special(CharAt(drive, 3)) && !special(CharAt(next, 3)))
        verdict.driveNewer = compare(Range(drive, 3, 4), Range(next, 3, 4)) > 0;
    return verdict;
}

}  // namespace drives
