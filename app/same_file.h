// What the job asks of the paths it is given, before it opens anything: whether two name one
// file, and whether one names a device.
#pragma once

// True when both UTF-8 paths name one existing file, through a link or not.
bool NamesSameFile(const char* pathA, const char* pathB);

// True when the UTF-8 path names a block or character device, through a link or not.
bool NamesDevice(const char* path);
