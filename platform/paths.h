// Paths as text: where the folder part of a path ends.
// A separator is '/' on POSIX systems; on Windows '\' is one too.
#pragma once

#include <string>

namespace tarnwick::platform {

// The folder part of path up to and with its last separator ("movies/" of "movies/take.mov");
// empty when path is a bare name.
std::string FolderPartOf(const std::string& path);

// The folder of path as the system's calls take it: the folder part without its last separator,
// "/" for a file in the root, "." for a bare name.
std::string FolderOf(const std::string& path);

// The last part of path, after its folder part.
std::string NameOf(const std::string& path);

}  // namespace tarnwick::platform
