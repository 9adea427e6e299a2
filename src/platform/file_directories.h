// The directories a file's name lives in, for the POSIX seam: the one whose
// entry a new name is made in, and the ones whose entries must reach stable
// storage for a file made or removed under that name to last.
#pragma once

#include <string>
#include <vector>

// The directory that holds the name itself: what comes before its last
// '/', "." for a bare name.
std::string directory_of(const char* name);
// The directory that holds the name and, where the name leads through
// symbolic links to a file in another directory, that directory too: a
// file made through a link (a notes.idx the user linked to a place where
// no file was yet) has its entry there. A name that leads to nothing has
// only its own directory.
std::vector<std::string> directories_holding(const char* name);
