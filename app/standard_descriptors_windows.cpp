#include "app/standard_descriptors.h"

// Nothing to hold: the C runtime counts descriptors 0, 1 and 2 as open from its start even when
// the process has no console handles, so the files it opens never take their numbers, and the
// movie is written through handles of its own, which are never a console's.
bool HoldClosedStandardDescriptors() {
    return true;
}
