// One sample of uncompressed sound as a number: full scale is 1, whatever the layout.
#pragma once

#include "sound/sound_format.h"

// The sample whose bytes start at sample, as a share of full scale; NaN for a float that is no
// sound (not a number, or far beyond full scale).
double SampleValue(const unsigned char* sample, const SoundFormat& format);
