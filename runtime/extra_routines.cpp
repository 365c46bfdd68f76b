// Our runtime serves every routine of the selector list, the extra ones included.
#include "movie/extra_routines.h"

bool ServesExtraRoutine(RoutineSelector) {
    return true;
}
