// The PSD reader: whatever loads holds as many pixels as it claims.
#include <cstddef>
#include <cstdint>

#include "documents/psd/PsdReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    psd_limits limits{};
    limits.max_total_bytes = 64u << 20;
    psd_context* ctx = nullptr;
    if (psd_image_load_from_memory(&ctx, data, size, &limits) == psd_status_done) {
        volatile uint32_t sum = 0;  // touch every pixel the context claims to hold
        for (int32_t i = 0; i < ctx->layer_record_count; ++i) {
            const psd_layer_record& r = ctx->layer_records[i];
            const size_t n = size_t(r.width) * size_t(r.height);
            for (size_t k = 0; r.image_data && k < n; ++k) sum = sum + r.image_data[k];
            for (int32_t k = 0; k < r.unicode_name_length; ++k) sum = sum + r.unicode_name[k];
        }
        if (ctx->merged_image_data)
            for (size_t k = 0; k < size_t(ctx->width) * size_t(ctx->height); ++k) sum = sum + ctx->merged_image_data[k];
        psd_image_free(ctx);
    }
    return 0;
}
