// What the job asks of the paths it is given, before it opens anything: whether two name one
// file (the platform's one notion of "the same file"), and whether one names a device. These
// checks keep the movie from taking the source's place.
#pragma once

#include "platform/same_file.h"

using tarnwick::platform::HoldsSameContent;
using tarnwick::platform::NamesSameFile;

// True when the UTF-8 path names a block or character device, through a link or not.
bool NamesDevice(const char* path);
