// ostrel: the drawing pad. Starts the platform and, once the editor exists, shows it.
#include <cstdio>
#include <cstring>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

namespace {
void usage() {
    std::printf(
        "usage: ostrel [--help] [--version]\n"
        "  Ostrel, a drawing pad. Settings live in $XDG_CONFIG_HOME/ostrel, drawings in\n"
        "  $XDG_DATA_HOME/ostrel/Documents; OSTREL_HOME moves all of them under one folder.\n");
}
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("ostrel %s (build %s)\n", core::Bundle::main().shortVersion().c_str(),
                        core::Bundle::main().version().c_str());
            return 0;
        }
        std::fprintf(stderr, "ostrel: unknown option %s\n", argv[i]);
        usage();
        return 2;
    }
    core::RunLoop::main();
    core::UserDefaults::standard();
    std::printf("ostrel %s: the platform started (resources in %s); the editor is not built yet, exiting.\n",
                core::Bundle::main().shortVersion().c_str(), core::Paths::resources().c_str());
    return 0;
}
