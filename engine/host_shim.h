#pragma once
// The narrow host layer the engine is written against.
//
// Host objects are platform objects: listeners are core::Objects that implement callback
// methods, host byte arrays are shared byte buffers, host strings shared UTF-8 texts. The
// engine finds a host method by name and type signature, and calls it with its arguments
// boxed into one core::Value array, typed by the signature.
//
// Every callback the engine sends is listed in kHostCallbacks below; the names, signatures
// and argument order are the contract with the host objects of the app.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/containers.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

// The opaque environment every engine entry point receives first; the interface passes null
// and the shim never looks at it.
using HostEnv = void*;
using HostObject = core::ObjectRef;
// A host byte array; mutable where a caller says so.
using HostByteArray = std::shared_ptr<core::Data>;
using HostString = std::shared_ptr<const std::string>;

// ---- Method lookup and calls --------------------------------------------------------------

// The type code of an array argument: 256 * '[' + the element letter.
constexpr int hostArrayTypeCode(char element) { return 256 * '[' + element; }

struct HostMethod {
    std::vector<int> typeCodes;  // one per argument, in order
    std::string selector;        // the method name, with ":" when there are arguments
};

// Parses signature "(" argument letters ")" result letter; "[" before a letter marks an
// array. Returns nothing when the object is null, the signature is malformed or the object
// does not respond to the selector.
std::optional<HostMethod> hostGetMethod(HostEnv env, const HostObject& object, const char* name,
                                        const char* signature);

// One argument of a host call. Integers, reals and arrays (or null for a null array).
struct HostArg {
    std::variant<std::monostate, int64_t, double, HostByteArray> v;
    HostArg(std::nullptr_t) {}
    HostArg(bool b) : v(int64_t(b)) {}
    HostArg(int i) : v(int64_t(i)) {}
    HostArg(unsigned i) : v(int64_t(i)) {}
    HostArg(long i) : v(int64_t(i)) {}
    HostArg(long long i) : v(int64_t(i)) {}
    HostArg(unsigned long i) : v(int64_t(i)) {}
    HostArg(unsigned long long i) : v(int64_t(i)) {}
    HostArg(float f) : v(double(f)) {}
    HostArg(double d) : v(d) {}
    HostArg(HostByteArray a) : v(std::move(a)) {}
};

// Boxes the arguments by the method's type codes into one array and calls the selector
// with it (a selector without arguments gets the empty array and ignores it):
//   B, C  integer, low byte taken as signed    Z  boolean, true when the low byte is not 0
//   I     32-bit integer                       J, S  64-bit integer
//   F     float (rounded to float precision)   D  double
//   [x    the array's bytes as Data, or null   V  consumes one argument, boxes null
// Any other code is skipped without consuming an argument; a missing argument boxes null.
core::Value hostBoxArguments(const HostMethod& method, std::initializer_list<HostArg> args);
core::Value hostCallMethod(HostEnv env, const HostObject& object, const HostMethod& method,
                           std::initializer_list<HostArg> args);

// ---- References, byte arrays and strings --------------------------------------------------

HostObject hostRetain(HostEnv env, const HostObject& object);
void hostRelease(HostEnv env, HostObject& object);

// A new array holding a copy of the bytes (zero-filled when bytes is null).
HostByteArray hostNewByteArray(HostEnv env, const void* bytes, size_t length);
// The bytes of a text with its terminating zero, as "[C" arguments (undo event names) carry it.
HostByteArray hostNewCharArray(HostEnv env, const char* text);
void hostDeleteLocal(HostEnv env, HostByteArray& array);
uint8_t* hostByteArrayBytes(HostEnv env, const HostByteArray& array);  // null for null
size_t hostByteArrayLength(HostEnv env, const HostByteArray& array);   // 0 for null
inline void hostByteArrayReleaseBytes(HostEnv, const HostByteArray&, uint8_t*) {}

// Null when the bytes are not valid UTF-8 (the platform string type refuses them too).
HostString hostNewString(HostEnv env, const char* bytes, size_t length);
const char* hostStringUTF8(HostEnv env, const HostString& string);  // null for null
inline void hostStringReleaseUTF8(HostEnv, const HostString&, const char*) {}

inline void hostSetAssetSource(HostEnv, const HostObject&) {}

// ---- Sending callbacks --------------------------------------------------------------------

// The number of host callbacks under way on the calling thread. The interface refuses
// reset, init and frame calls made from inside a callback.
int hostCallbackDepth();

// While alive: releases the API mutex when (and only when) the calling thread holds it,
// and counts one callback on this thread. The destructor locks the mutex again.
class HostCallbackScope {
public:
    explicit HostCallbackScope(EngineMutex* apiMutex);
    ~HostCallbackScope();
    HostCallbackScope(const HostCallbackScope&) = delete;
    HostCallbackScope& operator=(const HostCallbackScope&) = delete;

private:
    EngineMutex* relocked_;
};

// The sending pattern: nothing for a null listener; a listener without the method is
// logged ("No method \"<name>\" found...\n") and not called; otherwise the arguments are
// boxed and the method called with apiMutex released around the call. Returns whether the
// method was called. Argument arrays are released by the caller's references going away;
// one-shot listeners are released by the caller (hostRelease) whatever this returns.
bool hostSendCallback(EngineMutex* apiMutex, HostEnv env, const HostObject& listener, const char* name,
                      const char* signature, std::initializer_list<HostArg> args);

struct HostCallbackInfo {
    const char* name;
    const char* signature;
};

// Every callback the engine sends, with its signature. Array arguments are host byte arrays:
// "[C" the undo event name's bytes including the terminating zero; "[F" consecutive 32-bit
// floats; "[B" bytes. Each host method receives one array with the boxed arguments in order.
namespace hostcb {
inline constexpr HostCallbackInfo onUndoStackStackEvent{"onUndoStackStackEvent", "([C)V"};
inline constexpr HostCallbackInfo onUndoStackUnstackEvent{"onUndoStackUnstackEvent", "([C)V"};
inline constexpr HostCallbackInfo onUndoStackUndoEvent{"onUndoStackUndoEvent", "([C)V"};
inline constexpr HostCallbackInfo onUndoStackRedoEvent{"onUndoStackRedoEvent", "([C)V"};
// loaded, brush alpha, opacity, width, stroke blend mode, second flag
inline constexpr HostCallbackInfo onPresetLoaded{"onPresetLoaded", "(ZFFFIZ)V"};
inline constexpr HostCallbackInfo onLayerBaseRawDataSet{"onLayerBaseRawDataSet", "(I)V"};
inline constexpr HostCallbackInfo onLayerBasePNGSet{"onLayerBasePNGSet", "(I)V"};
inline constexpr HostCallbackInfo onPaperSet{"onPaperSet", "()V"};
// stroke layer texture, stroke layer framebuffer (bound during the call), current layer texture
inline constexpr HostCallbackInfo onRender{"onRender", "(III)V"};
inline constexpr HostCallbackInfo onLayerRawDataReady{"onLayerRawDataReady", "(I[B)V"};
inline constexpr HostCallbackInfo onPreviewPNGReady{"onPreviewPNGReady", "([B)V"};
inline constexpr HostCallbackInfo onPreviewRawDataReady{"onPreviewRawDataReady", "([B)V"};
inline constexpr HostCallbackInfo onFillingNeeded{"onFillingNeeded", "([F)V"};
inline constexpr HostCallbackInfo onReplayNeeded{"onReplayNeeded", "([B)V"};
inline constexpr HostCallbackInfo onAppendData{"onAppendData", "([B)V"};
inline constexpr HostCallbackInfo onRecordNeeded{"onRecordNeeded", "()V"};
}  // namespace hostcb

inline bool hostSendCallback(EngineMutex* apiMutex, HostEnv env, const HostObject& listener,
                             const HostCallbackInfo& callback, std::initializer_list<HostArg> args) {
    return hostSendCallback(apiMutex, env, listener, callback.name, callback.signature, args);
}

// ---- Logging ------------------------------------------------------------------------------

// printf-style; writes only the formatted message to the platform log (priority and tag are
// accepted for the engine's call sites and not written).
void engineLog(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- Files --------------------------------------------------------------------------------

// An asset's bytes; the data object owns them.
struct AssetData {
    int32_t length = 0;
    const uint8_t* bytes = nullptr;
    std::shared_ptr<const core::Data> data;
};

// Reads a whole asset. Search order: (1) an absolute path, when a file exists there;
// (2) the name inside the app's Documents folder, when a file exists there; (3) the name
// inside the folder "assets" of the resource folder (core::Paths::resources()/assets).
// A relative name is never resolved against the working directory, and a name with a ".."
// component is refused. A null name, a missing file or a failed read give empty data.
AssetData assetRead(const char* name);
void assetDataRelease(AssetData& asset);
// The folder of step 3.
std::string assetFolder();
// May a name read from a preset or a recording be handed to assetRead? Relative names may;
// an absolute path only when it lies inside the resource folder (symlinks resolved), so a
// downloaded preset cannot make the engine read the user's files or a device.
bool assetNameAllowed(const char* name);

// Temporary files of undo snapshots, in the process's private temporary folder
// (core::Paths::temporary()). The name must be a plain file name (no '/', not "." or "..").
//
// Save compresses non-empty bytes as gzip (level 1) and writes them under a temporary name
// renamed over the target, so a reader sees the old file or the new one. When deflate
// cannot be set up the bytes are written as they are; empty bytes write an empty file.
// Returns whether the file was written. Safe to call from the snapshot saver thread.
bool hostSaveTempFile(HostEnv env, const uint8_t* bytes, size_t length, const char* fileName);
bool hostSaveTempFile(HostEnv env, const HostByteArray& bytes, const char* fileName);
// Returns the inflated bytes of a gzip or zlib file and the raw bytes of a file without such
// a header. Null for a missing or unreadable file and for a compressed stream that is
// corrupt or truncated. An empty file gives an empty array.
HostByteArray hostLoadTempFile(HostEnv env, const char* fileName);
// The same bytes read into `out`, which they must fill exactly: a gzip stream is inflated
// straight into it (no buffer of its own to allocate, zero and fault in). False, with `out`
// in an unspecified state, for a missing, unreadable or corrupt file and for bytes of
// another length. Safe to call from any thread.
bool hostLoadTempFileInto(HostEnv env, const char* fileName, uint8_t* out, size_t length);
void hostDeleteTempFile(HostEnv env, const char* fileName);
