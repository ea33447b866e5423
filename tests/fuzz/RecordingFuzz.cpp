// Recordings: a stream decodes record by record inside its bytes and always moves on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/recording_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        Record r;
        const RecordDecodeResult res = recordDecode(data + at, size - at, &r);
        if (res.status == RecordDecodeStatus::Malformed) break;
        if (res.consumed == 0 || res.consumed > size - at) std::abort();
        at += res.consumed;
    }
    return 0;
}
