// What the job asks of the paths it is given, before it opens anything: whether two name one
// file (the platform's one notion of "the same file"), whether one names a device, and whether
// one reaches its file through a process's descriptors or leads to a pipe. These checks keep the
// movie from taking the source's place, and from landing where no file can stay.
#pragma once

#include "platform/same_file.h"

using tarnwick::platform::HoldsSameContent;
using tarnwick::platform::NamesSameFile;

// True when the UTF-8 path names a block or character device, through a link or not.
bool NamesDevice(const char* path);

// True when the UTF-8 path, or a link on its way, names an entry of the process file system
// (/proc): /dev/stdin, /dev/fd/0 and /proc/self/fd/0 reach standard input there. Such a name is
// the process's own, means nothing once the run has ended, and no movie can be made beside it.
bool NamesDescriptor(const char* path);

// True when the UTF-8 path leads to a pipe or a socket, through a link or not: a stream, read
// once from its start, where no frame can be found again by its offset.
bool NamesPipeOrSocket(const char* path);
