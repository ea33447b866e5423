// Preset XML with the engine's own brushes, filters and animators, on a headless GL context
// (brushes make their programs while they are configured).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/brushes/preset_loader.h"
#include "engine/gl_utils.h"
#include "platform/gl/HeadlessGL.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char home[] = "/tmp/ostrel-fuzz-XXXXXX";
    if (mkdtemp(home)) setenv("OSTREL_HOME", home, 0);
    gl::HeadlessGL& g = gl::HeadlessGL::shared();
    if (g.available()) {
        g.defaultFramebuffer(64, 64).bind();
        engineSetGLAlive(true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Preset* p = presetNew();
    presetParse(p, data, size);
    presetFree(p);
    return 0;
}
