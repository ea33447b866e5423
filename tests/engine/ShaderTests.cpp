#include <gtest/gtest.h>

#include <cstring>

#include "engine/gl_utils.h"
#include "engine/shaders.h"
#include "platform/core/Log.h"
#include "tests/engine/support/engine_test_env.h"

namespace {

using enginetest::GLTest;

class ShaderTest : public GLTest {};

// The programs whose sources this module ships; the others arrive with the Parts that draw
// with them.
const char* const kShipped[] = {"colorShader", "basicShader", "maskShader", "basicGrainShader"};

TEST_F(ShaderTest, ShippedProgramsBuildWithTheirAttributesInTableOrder) {
    for (const char* name : kShipped) {
        SCOPED_TRACE(name);
        core::LogCapture log;
        ShaderProgram* p = shaderGet(name);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(log.contains("Failed")) << (log.lines().empty() ? "" : log.lines().front());
        const ShaderProgramSpec* spec = shaderProgramSpec(name);
        ASSERT_NE(spec, nullptr);
        for (size_t i = 0; i < spec->attributes.size(); i++) {
            EXPECT_EQ(shaderAttributeLocation(p, spec->attributes[i]), GLint(i));
            GLint bound = glGetAttribLocation(p->program, spec->attributes[i]);
            if (bound >= 0) {  // an attribute the source does not use is dropped by the linker
                EXPECT_EQ(bound, GLint(i)) << spec->attributes[i];
            }
        }
        EXPECT_EQ(shaderAttributeLocation(p, "texCoord3"), std::strcmp(name, "basicGrainShader") == 0 ? 4 : -1);
        shaderRelease(p);
    }
    EXPECT_EQ(shaderCacheCount(), 0);
}

}  // namespace
