/*
 * Turns engine requests into calls on platform objects, log lines and file access. A callback is
 * looked up by name and signature, its arguments are boxed into one array following the parsed
 * type codes, and the method is performed with the API mutex released if the sending thread held
 * it. Assets are searched for in a fixed order of folders and handed out as shared bytes.
 * Temporary files are gzipped on save; on load their first bytes decide whether they are inflated,
 * first by libdeflate and then by zlib. The per-thread callback depth is the one piece of mutable
 * state kept here between calls.
 */
#include "engine/host_shim.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

// ---- Method lookup and calls --------------------------------------------------------------

std::optional<HostMethod> hostGetMethod(HostEnv, const HostObject& object, const char* name, const char* signature) {
    // The signature drives the whole lookup. For example "(I[B)V" gives the codes 'I' and 256 *
    // '[' + 'B' (23362), and the selector is the name followed by ":".
    if (!object || !name || !signature || signature[0] != '(') return std::nullopt;
    HostMethod method;
    const char* p = signature + 1;
    while (*p && *p != ')') {
        if (*p == '[') {
            // An array mark needs an element letter after it, so "([)V" is malformed.
            if (!p[1] || p[1] == ')') return std::nullopt;
            method.typeCodes.push_back(hostArrayTypeCode(p[1]));
            p += 2;
        } else {
            method.typeCodes.push_back(*p);
            p++;
        }
    }
    // The loop also stops at the end of the text, so this catches a missing ")" as well as a
    // missing result letter. The result letter has to be present but is not stored.
    if (*p != ')' || !p[1]) return std::nullopt;
    method.selector = name;
    // There is one colon however many arguments there are, because the method receives them all in
    // a single array.
    if (!method.typeCodes.empty()) method.selector += ':';
    if (!object->respondsToSelector(method.selector)) return std::nullopt;
    return method;
}

namespace {

// Reals are truncated toward zero (2.9 gives 2). A null or array argument counts as 0, so a
// mismatch between signature and arguments does not throw.
int64_t integerOf(const HostArg& a) {
    if (auto* i = std::get_if<int64_t>(&a.v)) return *i;
    if (auto* d = std::get_if<double>(&a.v)) return int64_t(*d);
    return 0;
}

double realOf(const HostArg& a) {
    if (auto* d = std::get_if<double>(&a.v)) return *d;
    if (auto* i = std::get_if<int64_t>(&a.v)) return double(*i);
    return 0;
}

}  // namespace

// Walks the type codes, not the arguments: the signature decides how many values are boxed and as
// what type, and surplus arguments are ignored. When the list runs out, numeric codes box 0, 'Z'
// boxes false, and arrays and 'V' box null.
core::Value hostBoxArguments(const HostMethod& method, std::initializer_list<HostArg> args) {
    core::Array boxed;
    const HostArg* next = args.begin();
    // Hands out the next argument, or null once the list is used up. Each case that boxes a value
    // calls it exactly once, which keeps arguments and codes in step.
    auto take = [&]() -> const HostArg* { return next != args.end() ? next++ : nullptr; };
    for (int code : method.typeCodes) {
        // Array codes start at 256 * '[', well above any single letter, so one comparison
        // separates them from the plain codes.
        if (code >= 256) {
            if (code / 256 != '[') continue;
            const HostArg* a = take();
            const HostByteArray* array = a ? std::get_if<HostByteArray>(&a->v) : nullptr;
            // The bytes are copied into the boxed value, so the receiver does not share the
            // caller's buffer.
            if (array && *array)
                boxed.emplace_back(core::Data(**array));
            else
                boxed.emplace_back(nullptr);
            continue;
        }
        switch (code) {
            case 'B':
            case 'C': {
                const HostArg* a = take();
                // The low byte is reinterpreted as signed: 200 boxes as -56.
                boxed.emplace_back(int(int8_t(uint8_t(a ? integerOf(*a) : 0))));
                break;
            }
            case 'Z': {
                const HostArg* a = take();
                // Only the low byte counts, so 256 boxes as false, and a real such as 0.5 is
                // truncated to 0 first and is false too.
                boxed.emplace_back(a ? (integerOf(*a) & 0xff) != 0 : false);
                break;
            }
            case 'I': {
                const HostArg* a = take();
                boxed.emplace_back(int(int32_t(a ? integerOf(*a) : 0)));
                break;
            }
            case 'J':
            case 'S': {
                const HostArg* a = take();
                boxed.emplace_back((long long)(a ? integerOf(*a) : 0));
                break;
            }
            case 'F': {
                const HostArg* a = take();
                boxed.emplace_back(float(a ? realOf(*a) : 0));
                break;
            }
            case 'D': {
                const HostArg* a = take();
                boxed.emplace_back(a ? realOf(*a) : 0.0);
                break;
            }
            case 'V':
                take();
                boxed.emplace_back(nullptr);
                break;
            default:
                break;  // unknown codes consume nothing
        }
    }
    return core::Value(std::move(boxed));
}

core::Value hostCallMethod(HostEnv, const HostObject& object, const HostMethod& method,
                           std::initializer_list<HostArg> args) {
    if (!object) return core::Value();
    // The arguments are boxed even when the list is empty, so perform receives an array in that
    // case as well.
    core::Value boxed = hostBoxArguments(method, args);
    return object->perform(method.selector, boxed);
}

// ---- References, byte arrays and strings --------------------------------------------------

HostObject hostRetain(HostEnv, const HostObject& object) { return object; }
// Drops this one reference and leaves the variable null; the object lives on while others hold it.
void hostRelease(HostEnv, HostObject& object) { object.reset(); }

HostByteArray hostNewByteArray(HostEnv, const void* bytes, size_t length) {
    auto array = std::make_shared<core::Data>(length);
    // The copy is skipped for a null source or a zero length, since memcpy must not be given a
    // null pointer.
    if (bytes && length) std::memcpy(array->data(), bytes, length);
    return array;
}

HostByteArray hostNewCharArray(HostEnv env, const char* text) {
    if (!text) return nullptr;
    // The terminating zero is part of the array: "ab" gives 3 bytes.
    return hostNewByteArray(env, text, std::strlen(text) + 1);
}

void hostDeleteLocal(HostEnv, HostByteArray& array) { array.reset(); }

uint8_t* hostByteArrayBytes(HostEnv, const HostByteArray& array) { return array ? array->data() : nullptr; }
size_t hostByteArrayLength(HostEnv, const HostByteArray& array) { return array ? array->size() : 0; }

namespace {
// Decodes each sequence to its code point so that the value can be checked as well as the byte
// pattern. E2 82 AC, for instance, decodes to 0x20AC and passes.
bool validUTF8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra, so a text cut off in the middle of a
        // character is refused before anything past the end is read.
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; k++) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Indexed by the number of continuation bytes, the table refuses overlong forms: C0 80
        // decodes to 0, below the 0x80 a two-byte sequence must reach. Surrogates and values above
        // 0x10ffff are refused too.
        if (cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

HostString hostNewString(HostEnv, const char* bytes, size_t length) {
    // Null with length 0 is accepted and gives an empty string; null with a length is an error.
    if (!bytes && length) return nullptr;
    if (length && !validUTF8(reinterpret_cast<const unsigned char*>(bytes), length)) return nullptr;
    return std::make_shared<const std::string>(bytes ? std::string(bytes, length) : std::string());
}

const char* hostStringUTF8(HostEnv, const HostString& string) { return string ? string->c_str() : nullptr; }

// ---- Sending callbacks --------------------------------------------------------------------

namespace {
// Kept per thread, so a callback running on one thread does not make another thread appear to be
// inside one.
thread_local int callbackDepth = 0;
}

int hostCallbackDepth() { return callbackDepth; }

HostCallbackScope::HostCallbackScope(EngineMutex* apiMutex)
    : relocked_(apiMutex && mutexHeldByCurrentThread(apiMutex) ? apiMutex : nullptr) {
    // The depth goes up before the mutex is released and comes down only after it is locked again,
    // so the whole unlocked stretch counts as being inside a callback.
    callbackDepth++;
    if (relocked_) mutexUnlock(relocked_);
}

HostCallbackScope::~HostCallbackScope() {
    // Relocks only what the constructor released; a thread that came in without the mutex leaves
    // without it. As a destructor it also runs when the callback throws.
    if (relocked_) mutexLock(relocked_);
    callbackDepth--;
}

bool hostSendCallback(EngineMutex* apiMutex, HostEnv env, const HostObject& listener, const char* name,
                      const char* signature, std::initializer_list<HostArg> args) {
    if (!listener) return false;
    // The lookup happens before the scope opens, so a listener without the method costs no
    // unlocking.
    auto method = hostGetMethod(env, listener, name, signature);
    if (!method) {
        engineLog(0, "DRAWING_RENDERER", "No method \"%s\" found...\n", name ? name : "(null)");
        return false;
    }
    // From here to the return other threads may enter the API, so state the caller read under the
    // mutex may have changed afterwards. The arguments are boxed inside this stretch too, so their
    // arrays must not be modified elsewhere until the call returns.
    HostCallbackScope scope(apiMutex);
    hostCallMethod(env, listener, *method, args);
    return true;
}

// ---- Logging ------------------------------------------------------------------------------

void engineLog(int, const char*, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char small[512];
    va_list copy;
    // Formatting consumes a va_list. The first attempt uses the copy so that ap is still fresh if
    // a second pass is needed.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string text;
    if (n < 0) {
        text = format;
    } else if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        // vsnprintf returned the full length without the terminator. A 600-character message gets
        // 601 bytes for the second pass and is then cut back to 600.
        text.resize(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, ap);
        text.resize(size_t(n));
    }
    va_end(ap);
    // Removes a single trailing newline, which the engine's format strings usually carry.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    core::logLine(text);
}

// ---- Files --------------------------------------------------------------------------------

namespace {

bool isRegularFile(const fs::path& p) {
    // The error-code overload reports a missing or inaccessible path as false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Compares whole path components: "a/../b" is caught while a name such as "a..b" is not.
bool hasParentComponent(const fs::path& p) {
    for (const auto& part : p)
        if (part == "..") return true;
    return false;
}

// Temporary names are joined to the private folder, so a separator or a dot name, which could lead
// out of it, is refused.
bool plainFileName(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// A folder, a FIFO or a device where an asset should be is said so (a missing file is not: the
// callers try other names).
constexpr uint64_t kMaxAssetBytes = uint64_t(INT32_MAX);

// The size limit is INT32_MAX because the length is handed out as an int32_t.
AssetData readAsset(const fs::path& path) {
    AssetData asset;
    core::FileContents file = core::readRegularFile(path, kMaxAssetBytes);
    if (!file) {
        if (file.reason != core::FileError::Unreadable) engineLog(0, "ASSETS", "%s\n", file.error.c_str());
        return asset;
    }
    auto& data = file.data;
    auto owned = std::make_shared<const core::Data>(std::move(*data));
    asset.length = int32_t(owned->size());
    // The pointer refers to the shared Data object, which stays put when the shared_ptr is moved
    // below. An empty file gives null bytes and length 0 but a non-null data, which tells it apart
    // from a failed read.
    asset.bytes = owned->empty() ? nullptr : owned->data();
    asset.data = std::move(owned);
    return asset;
}

}  // namespace

std::string assetFolder() { return (core::Paths::resources() / "assets").string(); }

bool assetNameAllowed(const char* name) {
    if (!name || name[0] != '/') return true;
    std::error_code ec;
    // Both paths are resolved before the comparison, so symlinks and ".." components cannot make
    // an outside path look as if it were inside.
    const fs::path resources = fs::weakly_canonical(core::Paths::resources(), ec);
    if (ec || resources.empty()) return false;
    const fs::path target = fs::weakly_canonical(fs::path(name), ec);
    if (ec) return false;
    // Compares component by component, not by text: with the folder /app/res, the path /app/res2/x
    // is refused although its text starts the same way.
    auto r = resources.begin();
    auto t = target.begin();
    for (; r != resources.end(); ++r, ++t)
        if (t == target.end() || *t != *r) return false;
    return true;
}

AssetData assetRead(const char* name) {
    if (!name || !*name) return {};
    fs::path p(name);
    // Checked before any lookup, because the name is joined to the app's folders below and ".."
    // could climb out of them.
    if (hasParentComponent(p)) {
        engineLog(0, "ASSETS", "Refusing asset name with a parent folder: %s\n", name);
        return {};
    }
    if (p.is_absolute()) {
        if (isRegularFile(p)) return readAsset(p);
        // Dropping the root is needed because joining an absolute path to a folder would replace
        // the folder. "/brushes/a.png" is then searched for as "brushes/a.png".
        p = p.relative_path();  // looked up in the app's folders below
    }
    // Documents comes first, so a file there takes the place of the bundled asset of the same
    // name.
    fs::path inDocuments = core::Paths::documents() / p;
    if (isRegularFile(inDocuments)) return readAsset(inDocuments);
    return readAsset(fs::path(assetFolder()) / p);
}

// Clears the pointer together with the reference, so no dangling bytes remain in this struct.
// Other copies of the asset keep the data alive.
void assetDataRelease(AssetData& asset) { asset = AssetData(); }

namespace {

// gzip (window bits 31) at level 1. False when deflate could not be set up.
// Snapshot files can hold a whole layer uncompressed (16384 x 16384 RGBA).
constexpr uint64_t kMaxTempFileBytes = uint64_t(1) << 32;

bool gzipCompress(const uint8_t* bytes, size_t length, core::Data& out) {
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // The output grows as it is written (doubling below): sized for the worst case up front,
    // every page of a buffer as large as the input would be touched for output that is
    // usually a fraction of it.
    out.resize(std::min<size_t>(deflateBound(&zs, uLong(length)) + 64, size_t(256) << 10));
    zs.next_in = const_cast<Bytef*>(bytes);
    size_t consumed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && consumed < length) {
            // zlib counts available input in 32 bits, so large buffers are fed in pieces of at
            // most 1 GiB.
            size_t chunk = std::min<size_t>(length - consumed, 1u << 30);
            zs.next_in = const_cast<Bytef*>(bytes + consumed);
            zs.avail_in = uInt(chunk);
            consumed += chunk;
        }
        if (zs.total_out >= out.size()) out.resize(out.size() * 2);
        // Set again on every pass, since the resize above may have moved the buffer.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = uInt(std::min<size_t>(out.size() - zs.total_out, 1u << 30));
        // consumed counts bytes handed to zlib, not bytes it has processed. Z_FINISH may therefore
        // start with the last piece still pending, and is repeated until the stream ends.
        rc = deflate(&zs, consumed == length ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible with the current buffers; the next
        // pass supplies more room.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            return false;
        }
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return true;
}

bool looksCompressed(const core::Data& d) {
    // For example 78 9C passes: method 8, window code 7, and 0x789C = 30876 is a multiple of 31.
    if (d.size() >= 2 && d[0] == 0x1f && d[1] == 0x8b) return true;  // gzip
    // zlib: deflate method, window of at most 32 KB, header check bits
    return d.size() >= 2 && (d[0] & 0x0f) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0;
}

// Inflates a whole gzip or zlib stream; false when it is corrupt or truncated.
bool inflateAll(const core::Data& in, core::Data& out) {
    z_stream zs{};
    // 47 is 32 + 15: zlib detects a gzip or zlib header by itself and allows the largest window.
    if (inflateInit2(&zs, 47) != Z_OK) return false;
    // A gzip stream ends with its length modulo 2^32: the buffer starts at that size (at most
    // what deflate's largest ratio, about 1032 to 1, can give), so a snapshot of tens of
    // megabytes is inflated in place rather than through a dozen copies.
    size_t expected = 0;
    // 18 bytes is the smallest gzip frame, a 10-byte header and an 8-byte trailer. The last four
    // bytes hold the length, low byte first: 00 00 01 00 is 65536.
    if (in.size() >= 18 && in[0] == 0x1f && in[1] == 0x8b) {
        const uint8_t* t = in.data() + in.size() - 4;
        expected = size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
    }
    // The extra byte leaves output room after the last data byte, so the end of the stream can be
    // reached without doubling a buffer that was already the right size.
    out.resize(std::max<size_t>({in.size() * 2, 4096, std::min<size_t>(expected, in.size() * 1032) + 1}));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (true) {
        if (zs.total_out >= out.size()) out.resize(out.size() * 2);  // geometric growth
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = uInt(std::min<size_t>(out.size() - zs.total_out, 1u << 30));
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // With the output full this is only a request for room, and the next pass grows the
        // buffer. With room left it means the input has ended early, which fails below.
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;
        inflateEnd(&zs);
        return false;  // data error, or input ran out before the end of the stream
    }
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return true;
}

// A whole gzip stream inflated in one call (libdeflate, several times faster than zlib's
// inflate) into a buffer of the length its trailer gives, which the stream must fill
// exactly. False for anything else (a zlib stream, a length the stream cannot have, a stream
// of several members, corrupt data): the caller inflates it with zlib.
// The length a gzip stream's trailer gives (modulo 2^32), or 0 when it is no gzip stream or
// gives a length it cannot have.
size_t gzipTrailerLength(const core::Data& in) {
    if (in.size() < 18 || in[0] != 0x1f || in[1] != 0x8b) return 0;
    const uint8_t* t = in.data() + in.size() - 4;
    const size_t expected = size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
    // Bounds what a damaged trailer can make the caller allocate: a 100-byte file can claim at
    // most 103200 bytes. An empty payload also gives 0 and so takes the zlib route.
    return expected > in.size() * 1032 ? 0 : expected;
}

// A whole gzip stream inflated into `out`, which it must fill exactly (libdeflate).
bool gunzipInto(const core::Data& in, uint8_t* out, size_t length) {
    // A decompressor is made for each call, so threads loading at the same time share no state.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    size_t written = 0;
    const libdeflate_result r = libdeflate_gzip_decompress(d, in.data(), in.size(), out, length, &written);
    libdeflate_free_decompressor(d);
    // Because written is requested, libdeflate reports success even for a shorter result, so the
    // length has to be compared as well.
    return r == LIBDEFLATE_SUCCESS && written == length;
}

bool gunzipWhole(const core::Data& in, core::Data& out) {
    const size_t expected = gzipTrailerLength(in);
    if (expected == 0) return false;
    // On failure the buffer keeps this size and undefined contents; inflateAll resizes it and
    // writes from the start, so the same buffer can be passed on.
    out.resize(expected);
    return gunzipInto(in, out.data(), expected);
}

}  // namespace

bool hostSaveTempFile(HostEnv, const uint8_t* bytes, size_t length, const char* fileName) {
    if (!plainFileName(fileName)) {
        engineLog(0, "TEMP FILES", "Refusing temporary file name %s\n", fileName ? fileName : "(null)");
        return false;
    }
    const fs::path folder = core::Paths::temporary();
    // With an empty folder the joined path would be relative and end up in the working directory.
    if (folder.empty()) {
        engineLog(0, "TEMP FILES", "No private temporary folder for %s\n", fileName);
        return false;
    }
    fs::path target = folder / fileName;
    core::Data out;
    // Null or empty input skips compression and leaves out empty, so an empty file is written and
    // later loads as an empty array.
    if (length > 0 && bytes) {
        if (!gzipCompress(bytes, length, out)) out.assign(bytes, bytes + length);
    }
    if (!core::writeFileAtomically(target, out)) {
        engineLog(0, "TEMP FILES", "Could not write temporary file %s\n", fileName);
        return false;
    }
    return true;
}

bool hostSaveTempFile(HostEnv env, const HostByteArray& bytes, const char* fileName) {
    return hostSaveTempFile(env, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0, fileName);
}

HostByteArray hostLoadTempFile(HostEnv, const char* fileName) {
    if (!plainFileName(fileName)) return nullptr;
    const fs::path folder = core::Paths::temporary();
    if (folder.empty()) return nullptr;
    auto data = core::readFile(folder / fileName, kMaxTempFileBytes);
    if (!data) return nullptr;
    if (!looksCompressed(*data)) return std::make_shared<core::Data>(std::move(*data));
    auto out = std::make_shared<core::Data>();
    // The fast route is tried first, and its failure is not yet an error: a zlib stream or an
    // implausible trailer fails there and is decided by inflateAll.
    if (!gunzipWhole(*data, *out) && !inflateAll(*data, *out)) {
        engineLog(0, "TEMP FILES", "Temporary file %s is corrupt\n", fileName);
        return nullptr;
    }
    return out;
}

bool hostLoadTempFileInto(HostEnv env, const char* fileName, uint8_t* out, size_t length) {
    if (!plainFileName(fileName) || (!out && length > 0)) return false;
    const fs::path folder = core::Paths::temporary();
    if (folder.empty()) return false;
    auto data = core::readFile(folder / fileName, kMaxTempFileBytes);
    if (!data) return false;
    if (!looksCompressed(*data)) {
        // Raw bytes must match the expected length exactly; a shorter or longer file is refused
        // before out is touched.
        if (data->size() != length) return false;
        if (length > 0) std::memcpy(out, data->data(), length);
        return true;
    }
    // The trailer's length is the length modulo 2^32: a stream that gives another is of
    // another length, a stream libdeflate does not take whole (several members, zlib) goes
    // through the general reader.
    if (length > 0 && gzipTrailerLength(*data) == (length & 0xffffffffu) && gunzipInto(*data, out, length)) return true;
    // The general route reads the file again and inflates into its own buffer. Anything a failed
    // direct attempt left in out is fully overwritten by the copy below.
    HostByteArray bytes = hostLoadTempFile(env, fileName);
    if (!bytes || bytes->size() != length) return false;
    if (length > 0) std::memcpy(out, bytes->data(), length);
    return true;
}

void hostDeleteTempFile(HostEnv, const char* fileName) {
    if (!plainFileName(fileName)) return;
    const fs::path folder = core::Paths::temporary();
    if (folder.empty()) return;
    std::error_code ec;
    // The error code is discarded, so deleting a file that is already gone does nothing.
    fs::remove(folder / fileName, ec);
}
