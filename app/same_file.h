// What the job asks of the paths it is given, before it opens anything: whether two name one
// file, and whether one names a device. These checks keep the movie from taking the source's
// place.
#pragma once

// True when both UTF-8 paths name one existing file, through a link or not.
bool NamesSameFile(const char* pathA, const char* pathB);

// True when both UTF-8 paths name regular files of the same size and modification time whose
// first and last 64 KiB are the same bytes: one file reached two ways that the system does not
// tell apart (a second view of its folder, a name that differs in case on a volume that ignores
// case). Only regular files are read.
bool HoldsSameContent(const char* pathA, const char* pathB);

// True when the UTF-8 path names a block or character device, through a link or not.
bool NamesDevice(const char* path);
