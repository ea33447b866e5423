// The PSD import tree and the intermediate it writes.
#include <gtest/gtest.h>

#include "documents/psd/PsdTree.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;

TEST(PsdTreeDump, Fixture) {
    psd_context* ctx = nullptr;
    ASSERT_EQ(psd_image_load(&ctx, fixture("gimp-groups.psd").c_str()), 0);
    for (int i = 0; i < ctx->layer_record_count; ++i) {
        auto& r = ctx->layer_records[i];
        printf("%d type %d name '%s' ltrb %d %d %d %d blend %d op %d vis %d uni %d px0 %08x\n", i, r.layer_type, r.layer_name, r.left, r.top, r.right, r.bottom, r.blend_mode, r.opacity, r.visible, r.unicode_name_length, r.image_data ? r.image_data[0] : 0);
    }
    psd_image_free(ctx);
}
