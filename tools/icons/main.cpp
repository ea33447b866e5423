// Renders the app's icon set under the resources folder given (the repository's resources/
// to update the committed copies). Run from the repository root.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/icons/icon_set.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <resources folder> [<repository root>]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argc == 3 ? argv[2] : std::filesystem::current_path();
    std::string error;
    if (!iconset::writeAll(root, argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
