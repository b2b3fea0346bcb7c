// POSIX has no collation of the Windows user's locale to follow; the fixed order keeps the
// matching rules reproducible on every machine.
#include "os/collation.h"

namespace os {

const Collation& SystemCollation() {
    static const FixedCollation collation;
    return collation;
}

}  // namespace os
