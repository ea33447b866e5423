// Writes the paper resource set under the folder given (the repository's resources/ to
// update the committed copies).
#include <cstdio>
#include <string>

#include "tools/papers/paper_resources.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!paperres::writeAll(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
