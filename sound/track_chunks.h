// Each track's sound under the layout found: its chunks in file order, the stretches lost amid
// them with the silence the cadence expects there, and where a frame the scan could not find hid
// among the sound, the chunk before the next frame only, so that the sound stays with its
// pictures.
#pragma once

#include "sound/sound_search.h"
#include "sound/stretch_log.h"
#include "sound/stretch_reading.h"
#include "sound/take_cadence.h"

FoundSound SoundOf(const StretchLog& log, const SoundLayout& layout, const Cadence& cadence,
                   double framesPerSecond);
