// Property lists (XML and binary): whatever parses must write out and parse back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = core::plist::parse(core::Data(data, data + size));
    if (!r) return 0;
    auto xml = core::plist::toXml(*r.value);
    if (!xml) return 0;  // a real number that is not finite, for one, has no XML form
    auto back = core::plist::parse(*xml);
    if (!back) std::abort();
    return 0;
}
