// Prints the summary of each ".db" scene database named on the command line.
#include <exception>
#include <fstream>
#include <iostream>

#include "engine/scene3d/scene_database.h"

// A call with no file names exits with 2. Each file is opened and loaded on its own, so an
// unreadable or malformed file reports its error and the rest still print. The exit status is 1
// when any file failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: orvex_dbdump file.db ...\n";
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::in | std::ios::binary);
        if (!file) {
            std::cerr << argv[i] << ": cannot open\n";
            status = 1;
            continue;
        }
        try {
            CSceneDatabase database;
            database.Load(file);
            std::cout << database;
        } catch (const std::exception& e) {
            std::cerr << argv[i] << ": " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}
