// Writes every row of the hostile-file table into a folder of its own below the folder given, and
// prints one line a row: its name and the path the host would set, separated by a tab. For
// scripts/hostile-bounds.sh, which loads each through velcora-render to measure its time and
// peak memory.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "HostileFileCase.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velcora_hostile_files FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const tests::hostile::FileCase& c : tests::hostile::AllCases()) {
        const std::string folder = root + "/" + c.name;
        if (mkdir(folder.c_str(), 0700) != 0) {
            std::fprintf(stderr, "velcora_hostile_files: cannot make %s\n", folder.c_str());
            return 1;
        }
        const std::string path = c.make(folder);
        std::printf("%s\t%s\n", c.name.c_str(), path.c_str());
    }
    return 0;
}
