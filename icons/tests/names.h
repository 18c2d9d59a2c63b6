// The library's 259 picture names and its shared pictures, as the tests
// expect them, written out independently of the build's list.
#pragma once

#include <string>
#include <vector>

namespace icons_test {

// The 259 names of the small pictures, each also standing with a leading
// underscore for its large one.
std::vector<std::string> pictureNames();

// Names absent from the library although members of their family exist.
std::vector<std::string> absentNames();

// Groups of resource names that hold byte-identical bitmaps; every other
// resource name holds a picture of its own.
std::vector<std::vector<std::string>> sharedGroups();

// The names whose pictures are the background only, at both sizes.
std::vector<std::string> backgroundOnlyNames();

}  // namespace icons_test
