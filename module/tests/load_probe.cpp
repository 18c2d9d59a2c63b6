// Loads a module into a process that offers no AutoLISP interface and says
// whether it loaded.
#include <cstdio>
#include <string>

#include "dynlib.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string error;
    if (!DynamicLibrary::open(argv[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("loaded\n");
    return 0;
}
