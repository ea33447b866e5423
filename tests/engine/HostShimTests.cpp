/*
 * Tests the layer between the engine and its host application: callbacks to host objects, byte
 * arrays and strings handed across, the log, asset lookup and compressed temporary files. A
 * callback's name and signature are resolved to a selector and type codes, the arguments are boxed
 * by those codes, and the host is called with the API mutex released. RecordingHost plays the
 * listener and notes what it saw during the call. The file tests work in a private home folder,
 * and the helpers gzip and zlibCompress make streams directly with zlib, so reading is tested
 * apart from the engine's own writer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/host_shim.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "tests/engine/support/engine_test_env.h"

namespace fs = std::filesystem;
using core::Value;

namespace {

// A host object that records every call of the selectors it was given.
class RecordingHost : public core::Object {
    OSTREL_CLASS(RecordingHost, core::Object)
public:
    // The mutex and depth are sampled while the callback runs, because both are back to their
    // former state once the send returns.
    struct Call {
        std::string selector;
        Value args;
        bool apiMutexHeld;
        int depth;
    };
    // Installs a handler that records the call and returns null. Listening to a selector again
    // replaces its handler. The lambda holds a plain this: a shared pointer would make the object
    // own itself, and the release test below would never see it expire. Without a mutex,
    // apiMutexHeld is recorded as false.
    void listen(const std::string& selector, EngineMutex* apiMutex = nullptr) {
        setInstanceMethod(selector, [this, selector, apiMutex](const Value& a) {
            calls.push_back({selector, a, mutexHeldByCurrentThread(apiMutex), hostCallbackDepth()});
            return Value();
        });
    }
    std::vector<Call> calls;
};

std::shared_ptr<RecordingHost> hostFor(std::initializer_list<std::string> selectors) {
    auto h = core::make<RecordingHost>();
    for (const auto& s : selectors) h->listen(s);
    return h;
}

core::Data bytes(std::initializer_list<uint8_t> b) { return core::Data(b); }

// Lays the floats out as raw bytes in the machine's own order, the form in which float arrays
// reach the host.
core::Data floatBytes(std::initializer_list<float> fs) {
    core::Data d(fs.size() * 4);
    std::memcpy(d.data(), fs.begin(), d.size());
    return d;
}

// A method with parameters is looked up with a colon after its name, one without parameters under
// the bare name. Each parameter gives one type code, an array such as "[B" counting as one; the
// return type gives none.
TEST(HostMethod, SignaturesGiveTypeCodesAndTheColonRule) {
    auto host = hostFor({"onPaperSet", "onRender:", "onLayerRawDataReady:", "onFillingNeeded:"});
    struct Case {
        const char* name;
        const char* signature;
        std::vector<int> codes;
        const char* selector;  // null: no method
    };
    const Case cases[] = {
        {"onPaperSet", "()V", {}, "onPaperSet"},
        {"onRender", "(III)V", {'I', 'I', 'I'}, "onRender:"},
        {"onLayerRawDataReady", "(I[B)V", {'I', hostArrayTypeCode('B')}, "onLayerRawDataReady:"},
        {"onFillingNeeded", "([F)V", {hostArrayTypeCode('F')}, "onFillingNeeded:"},
        {"onPaperSet", "(I)V", {}, nullptr},        // "onPaperSet:" is not implemented
        {"onRender", "()V", {}, nullptr},           // "onRender" without colon is not either
        {"onRender", "III)V", {}, nullptr},         // malformed
        {"onRender", "(II", {}, nullptr},           // malformed
        {"onRender", "(I[)V", {}, nullptr},         // array without element type
        {"onMissing", "(I)V", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.signature);
        auto m = hostGetMethod(nullptr, host, c.name, c.signature);
        // The lookup must fail both for a signature that cannot be parsed and for a selector that
        // the host does not implement.
        ASSERT_EQ(m.has_value(), c.selector != nullptr);
        if (!m) continue;
        EXPECT_EQ(m->selector, c.selector);
        EXPECT_EQ(m->typeCodes, c.codes);
    }
    EXPECT_FALSE(hostGetMethod(nullptr, nullptr, "onPaperSet", "()V"));
}

// Sends the listed callbacks through the full path and compares what the host received. The same
// loop checks that the mutex is released during the call and held again after it, that the depth
// returns to 0, and that a successful call logs nothing.
TEST(HostCallbacks, EveryCallbackArrivesBoxedByItsSignature) {
    // Undo names travel as byte arrays that include the terminating zero: "layer#1#0" is 10 bytes,
    // not 9. The expected value has to carry that zero too.
    const core::Data undoName = bytes({'l', 'a', 'y', 'e', 'r', '#', '1', '#', '0', 0});
    const core::Data rgba = bytes({1, 2, 3, 4, 250, 251, 252, 253});
    const core::Data points = floatBytes({1.5f, 2.5f, -3.0f, 4.0f});
    auto arr = [](const core::Data& d) { return std::make_shared<core::Data>(d); };
    struct Case {
        HostCallbackInfo callback;
        std::vector<HostArg> args;
        Value expected;
    };
    // An argument's place in the boxed array is its place in the signature. A null array therefore
    // stays as a null element, so that the layer number before it is still element 0 of two.
    const std::vector<Case> cases = {
        {hostcb::onUndoStackStackEvent, {hostNewCharArray(nullptr, "layer#1#0")}, Value(core::Array{Value(undoName)})},
        {hostcb::onUndoStackUnstackEvent, {arr(undoName)}, Value(core::Array{Value(undoName)})},
        {hostcb::onUndoStackUndoEvent, {arr(undoName)}, Value(core::Array{Value(undoName)})},
        {hostcb::onUndoStackRedoEvent, {arr(undoName)}, Value(core::Array{Value(undoName)})},
        {hostcb::onPresetLoaded,
         {1, 0.25f, 0.5f, 0.75f, 3, 256},  // 256: the low byte is 0, so the flag is false
         Value(core::Array{true, 0.25, 0.5, 0.75, 3, false})},
        {hostcb::onLayerBaseRawDataSet, {7}, Value(core::Array{7})},
        {hostcb::onLayerBasePNGSet, {2}, Value(core::Array{2})},
        {hostcb::onPaperSet, {}, Value(core::Array{})},
        {hostcb::onRender, {11, 12, 13}, Value(core::Array{11, 12, 13})},
        {hostcb::onLayerRawDataReady, {4, arr(rgba)}, Value(core::Array{4, Value(rgba)})},
        {hostcb::onLayerRawDataReady, {4, nullptr}, Value(core::Array{4, Value()})},  // empty layer: two elements
        {hostcb::onPreviewPNGReady, {arr(rgba)}, Value(core::Array{Value(rgba)})},
        {hostcb::onPreviewRawDataReady, {arr(rgba)}, Value(core::Array{Value(rgba)})},
        {hostcb::onFillingNeeded, {arr(points)}, Value(core::Array{Value(points)})},
        {hostcb::onReplayNeeded, {arr(rgba)}, Value(core::Array{Value(rgba)})},
        {hostcb::onAppendData, {arr(rgba)}, Value(core::Array{Value(rgba)})},
        {hostcb::onRecordNeeded, {}, Value(core::Array{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback.name);
        bool noArgs = std::strcmp(c.callback.signature, "()V") == 0;
        // Builds the selector by the colon rule that the lookup follows, so the host implements
        // exactly what will be asked for.
        std::string selector = std::string(c.callback.name) + (noArgs ? "" : ":");
        auto host = hostFor({selector});
        EngineMutex* api = mutexCreate();
        // Replaces the handler that hostFor installed by one that knows the mutex, so a send still
        // records a single call.
        host->listen(selector, api);
        mutexLock(api);
        core::LogCapture log;
        bool called = false;
        // initializer_list from the vector's contents
        switch (c.args.size()) {
            case 0: called = hostSendCallback(api, nullptr, host, c.callback, {}); break;
            case 1: called = hostSendCallback(api, nullptr, host, c.callback, {c.args[0]}); break;
            case 2: called = hostSendCallback(api, nullptr, host, c.callback, {c.args[0], c.args[1]}); break;
            case 3: called = hostSendCallback(api, nullptr, host, c.callback, {c.args[0], c.args[1], c.args[2]}); break;
            default:
                // This branch reads six arguments, the number that onPresetLoaded has. A new case
                // with four or five needs a branch of its own, or the indexing runs past the
                // vector.
                called = hostSendCallback(api, nullptr, host, c.callback,
                                          {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
        }
        EXPECT_TRUE(called);
        EXPECT_TRUE(mutexHeldByCurrentThread(api));  // locked again after the call
        ASSERT_EQ(host->calls.size(), 1u);
        EXPECT_EQ(host->calls[0].args, c.expected) << host->calls[0].args.describe();
        EXPECT_FALSE(host->calls[0].apiMutexHeld);  // released around the call
        // The depth is 1 inside the call and 0 after it, so the count is lowered again when the
        // send ends.
        EXPECT_EQ(host->calls[0].depth, 1);
        EXPECT_EQ(hostCallbackDepth(), 0);
        // The missing-method message would appear here if the lookup had failed.
        EXPECT_TRUE(log.lines().empty());
        mutexUnlock(api);
        mutexFree(api);
    }
}

TEST(HostCallbacks, FloatArgumentsRoundToFloatAndIntegerCodesTruncate) {
    auto host = hostFor({"m:"});
    auto m = hostGetMethod(nullptr, host, "m", "(FDBCIJSZVQ)V");
    ASSERT_TRUE(m);
    // Low bytes are read as signed: 0x1ff keeps 0xff, which is -1, and 0x80 is -128. 2^33 + 5
    // keeps 5 in its low 32 bits, while J keeps the whole 2^40. For Z, 2 is true.
    Value boxed = hostBoxArguments(*m, {0.1, 0.1, 0x1ff, 0x80, int64_t(1) << 33 | 5, int64_t(1) << 40, -2, 2, 99});
    // F rounds to float precision; B and C take the low byte as signed; I the low 32 bits;
    // V consumes one argument and boxes null; the unknown Q consumes nothing.
    Value expected(core::Array{double(0.1f), 0.1, -1, -128, 5, (long long)(int64_t(1) << 40), -2, true, Value()});
    EXPECT_EQ(boxed, expected) << boxed.describe();
    // Rounding 0.1 to float gives about 0.10000000149, so this comparison tells a rounded value
    // from an untouched double.
    EXPECT_EQ(boxed[0].realValue(), double(0.1f));
    // A missing argument boxes null rather than reading past the list.
    Value few = hostBoxArguments(*m, {1.0});
    EXPECT_EQ(few.count(), 9u);
    EXPECT_TRUE(few[8].isNull());
}

TEST(HostCallbacks, MissingMethodIsLoggedAndNullListenerSkipped) {
    // onPresetLoaded has parameters, so the send looks for "onPresetLoaded:" and does not accept
    // the bare name.
    auto host = hostFor({"onPresetLoaded"});  // wrong selector: no colon
    core::LogCapture log;
    EXPECT_FALSE(hostSendCallback(nullptr, nullptr, host, hostcb::onPresetLoaded, {1, 0.f, 0.f, 0.f, 0, 0}));
    EXPECT_TRUE(log.contains("No method \"onPresetLoaded\" found..."));
    EXPECT_TRUE(host->calls.empty());
    // Emptied so that the check below sees only what the null listener causes. A null listener is
    // an ordinary case and is skipped without a message, unlike a listener that lacks the method.
    log.clear();
    EXPECT_FALSE(hostSendCallback(nullptr, nullptr, nullptr, hostcb::onPaperSet, {}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(HostCallbacks, OneShotListenerIsReleasedAfterItsCallback) {
    // A weak pointer watches the host without keeping it alive, so it tells when the last owner
    // lets go.
    std::weak_ptr<RecordingHost> weak;
    HostObject listener;
    {
        // This reference ends with the block; afterwards the retained listener is the sole owner.
        auto host = hostFor({"onPaperSet"});
        weak = host;
        listener = hostRetain(nullptr, host);  // the request keeps it alive
    }
    ASSERT_FALSE(weak.expired());
    hostSendCallback(nullptr, nullptr, listener, hostcb::onPaperSet, {});
    // The pointer from lock() lives only to the end of this statement, so it does not delay the
    // release below.
    EXPECT_EQ(weak.lock()->calls.size(), 1u);
    // Releasing also clears the caller's handle, so it cannot be used by mistake afterwards.
    hostRelease(nullptr, listener);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(listener, nullptr);
}

TEST(HostCallbacks, MutexIsReleasedOnlyByItsHolderAndCallbacksMayReenter) {
    EngineMutex* api = mutexCreate();
    auto host = core::make<RecordingHost>();
    int innerCalls = 0;
    // Re-entering the engine from the callback: it takes the API mutex itself.
    host->setInstanceMethod("onPaperSet", [&](const Value&) {
        // The sender has let the mutex go for the duration of the callback, so engine code called
        // from here can take it as usual.
        EXPECT_TRUE(mutexTryLock(api));
        innerCalls++;
        EXPECT_EQ(hostCallbackDepth(), 1);
        // A nested callback sent from inside counts one deeper.
        auto inner = hostFor({"onRecordNeeded"});
        // The mutex is held again at this point, by the try-lock above. The inner send releases it
        // and takes it back, which is why the unlock below is still valid.
        hostSendCallback(api, nullptr, inner, hostcb::onRecordNeeded, {});
        EXPECT_EQ(inner->calls.at(0).depth, 2);
        // The callback has to give back what it took before returning, since the outer send then
        // locks the mutex for its own caller.
        mutexUnlock(api);
        return Value();
    });
    mutexLock(api);
    EXPECT_TRUE(hostSendCallback(api, nullptr, host, hostcb::onPaperSet, {}));
    EXPECT_EQ(innerCalls, 1);
    EXPECT_TRUE(mutexHeldByCurrentThread(api));
    mutexUnlock(api);

    // Not held by this thread: the scope leaves it alone (and does not unlock someone else's).
    host->setInstanceMethod("onPaperSet", [&](const Value&) {
        EXPECT_FALSE(mutexHeldByCurrentThread(api));
        return Value();
    });
    EXPECT_TRUE(hostSendCallback(api, nullptr, host, hostcb::onPaperSet, {}));
    EXPECT_FALSE(mutexHeldByCurrentThread(api));
    EXPECT_TRUE(mutexTryLock(api));
    mutexUnlock(api);
    mutexFree(api);
}

TEST(HostValues, ByteArraysAndStrings) {
    const uint8_t raw[] = {9, 8, 7};
    HostByteArray a = hostNewByteArray(nullptr, raw, 3);
    ASSERT_EQ(hostByteArrayLength(nullptr, a), 3u);
    EXPECT_EQ(std::memcmp(hostByteArrayBytes(nullptr, a), raw, 3), 0);
    EXPECT_NE(hostByteArrayBytes(nullptr, a), raw);  // a copy
    HostByteArray name = hostNewCharArray(nullptr, "move#1#2");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, (core::Data{'m', 'o', 'v', 'e', '#', '1', '#', '2', 0}));  // with its terminating zero
    EXPECT_EQ(hostNewCharArray(nullptr, nullptr), nullptr);
    // With no source bytes the array has the requested length and is filled with zeros.
    HostByteArray zeros = hostNewByteArray(nullptr, nullptr, 4);
    EXPECT_EQ(*zeros, core::Data(4, 0));
    hostDeleteLocal(nullptr, a);
    EXPECT_EQ(a, nullptr);
    // The accessors take a null array as an empty one, so a deleted handle reads as length 0 with
    // no bytes.
    EXPECT_EQ(hostByteArrayLength(nullptr, a), 0u);
    EXPECT_EQ(hostByteArrayBytes(nullptr, a), nullptr);

    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused texts are not well-formed UTF-8: a sequence cut short, a byte that cannot occur,
    // an overlong form, a surrogate, a value above U+10FFFF and a continuation byte without a
    // lead. Empty text is valid and must give a string, not null.
    const Case cases[] = {
        {"xmls/pencil.01.xml", true}, {"", true},         {"caf\xc3\xa9", true},  {"\xf0\x9f\x96\x8c", true},
        {"caf\xc3", false},           {"\xff", false},    {"\xc0\xaf", false},    {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},  {"a\x80", false},
    };
    for (const Case& c : cases) {
        // The length is passed separately, so the text does not depend on a terminating zero.
        HostString s = hostNewString(nullptr, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s != nullptr, c.valid) << c.bytes;
        if (s) {
            EXPECT_EQ(std::string(hostStringUTF8(nullptr, s)), c.bytes);
        }
    }
    EXPECT_EQ(hostStringUTF8(nullptr, nullptr), nullptr);
}

TEST(EngineLog, WritesOnlyTheFormattedMessage) {
    core::LogCapture log;
    // Neither the tag nor the final newline may appear in the captured line.
    engineLog(0, "TEXTURES", "Error in texture generation: %d\n", 1282);
    // Long enough to expose a short fixed buffer, which would cut the message.
    std::string longText(2000, 'x');
    engineLog(0, "LAYER", "%s", longText.c_str());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "Error in texture generation: 1282");
    EXPECT_EQ(log.lines()[1], longText);
}

// ---- Files --------------------------------------------------------------------------------

class HostFilesTest : public enginetest::HomeTest {};

std::string text(const AssetData& a) { return a.bytes ? std::string(reinterpret_cast<const char*>(a.bytes), size_t(a.length)) : "<none>"; }

// Shows the order of lookup: an existing absolute path, then Documents, then the assets folder of
// the resources. The same names exist in several places with different contents, so the text that
// comes back tells which place answered.
TEST_F(HostFilesTest, AssetSearchOrder) {
    enginetest::TempDir resources;
    useResources(resources.path());
    enginetest::TempDir elsewhere;
    const fs::path docs = core::Paths::documents();
    enginetest::writeFile(resources.path() / "assets/xmls/a.xml", "resource a");
    enginetest::writeFile(resources.path() / "assets/xmls/b.xml", "resource b");
    enginetest::writeFile(docs / "xmls/b.xml", "documents b");
    enginetest::writeFile(elsewhere.path() / "xmls/a.xml", "absolute a");
    // Lies beside the assets folder, just where "../secret.txt" would lead if dots were followed
    // out of it.
    enginetest::writeFile(resources.path() / "secret.txt", "outside assets");

    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"xmls/a.xml", "resource a"},
        {"xmls/b.xml", "documents b"},  // Documents before the resources
        {(elsewhere.path() / "xmls/a.xml").string(), "absolute a"},  // an existing absolute path wins
        {"/xmls/b.xml", "documents b"},  // a missing absolute path is looked up like a name
        {"xmls/none.xml", "<none>"},
        {"../secret.txt", "<none>"},     // no way out of the folders
        {"xmls/../../secret.txt", "<none>"},
        {"", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(assetRead(c.name.c_str())), c.expected) << c.name;
    EXPECT_EQ(text(assetRead(nullptr)), "<none>");

    // A relative name never resolves against the working directory.
    enginetest::TempDir cwd;
    enginetest::writeFile(cwd.path() / "xmls/a.xml", "working directory a");
    // The working directory belongs to the whole process, so it is remembered here and restored
    // right after the one check that needs it changed.
    fs::path saved = fs::current_path();
    fs::current_path(cwd.path());
    EXPECT_EQ(text(assetRead("xmls/a.xml")), "resource a");
    fs::current_path(saved);

    AssetData a = assetRead("xmls/a.xml");
    // "resource a" is 10 characters; the length counts no terminator.
    EXPECT_EQ(a.length, 10);
    // The release resets the caller's own structure, so a later look at it finds no asset instead
    // of freed bytes.
    assetDataRelease(a);
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.bytes, nullptr);
    EXPECT_EQ(a.data, nullptr);

    enginetest::writeFile(resources.path() / "assets/empty.png", std::string());
    AssetData empty = assetRead("empty.png");
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.bytes, nullptr);  // callers treat length 0 as no asset
}

// Names read from presets and recordings face a stricter rule than assetRead applies: an absolute
// path is allowed only if it ends up inside the resources, whereas assetRead itself opens any
// absolute path to an existing file.
TEST_F(HostFilesTest, NamesFromPresetsAndRecordingsStayInsideTheResources) {
    enginetest::TempDir resources;
    useResources(resources.path());
    enginetest::TempDir elsewhere;
    enginetest::writeFile(resources.path() / "assets/brushes/dab.png", "dab");
    enginetest::writeFile(elsewhere.path() / "secret.png", "secret");
    // A path through this link looks as if it were inside the assets. Comparing the text of the
    // path is not enough; the link has to be resolved first.
    fs::create_directory_symlink(elsewhere.path(), resources.path() / "assets/out");
    const std::string inside = (resources.path() / "assets/brushes/dab.png").string();
    struct Case {
        std::string name;
        bool allowed;
    } cases[] = {
        {"brushes/dab.png", true},
        {inside, true},
        {(elsewhere.path() / "secret.png").string(), false},
        {(resources.path() / "assets/../../" / elsewhere.path().filename() / "secret.png").string(), false},
        {(resources.path() / "assets/out/secret.png").string(), false},  // a symlink out
        {"/dev/zero", false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(assetNameAllowed(c.name.c_str()), c.allowed) << c.name;

    // Folders and FIFOs among the assets are no assets: no exception, no blocking.
    ASSERT_EQ(::mkfifo((resources.path() / "assets/brushes/fifo.png").c_str(), 0600), 0);
    EXPECT_EQ(text(assetRead("brushes")), "<none>");
    EXPECT_EQ(text(assetRead("brushes/fifo.png")), "<none>");
    EXPECT_EQ(text(assetRead(inside.c_str())), "dab");
}

// A fixed seed gives the same bytes on each run. Such data hardly compresses, which makes it the
// opposite case to the zeros.
core::Data randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    core::Data d(n);
    for (auto& b : d) b = uint8_t(rng());
    return d;
}

// Compresses in one step into a gzip stream at the given level.
core::Data gzip(const core::Data& in, int level = 6) {
    z_stream zs{};
    // The window argument 31 is 15, the largest window, plus 16, which asks zlib for a gzip header
    // and trailer instead of its own.
    deflateInit2(&zs, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the setup because it depends on the level and wrapper. A buffer
    // of that size lets the single deflate call below finish.
    core::Data out(deflateBound(&zs, uLong(in.size())));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Makes a stream with zlib's own header, which a reader must tell apart from gzip. On the way in n
// is the room available, on the way out the size used.
core::Data zlibCompress(const core::Data& in) {
    uLongf n = compressBound(uLong(in.size()));
    core::Data out(n);
    compress(out.data(), &n, in.data(), uLong(in.size()));
    out.resize(n);
    return out;
}

TEST_F(HostFilesTest, TempFilesRoundTrip) {
    struct Case {
        const char* what;
        core::Data data;
    };
    // The last case matters because the loader recognises files by their first bytes: contents
    // that start like gzip must come back unchanged and not be inflated a second time.
    const Case cases[] = {
        {"random 1 MB", randomBytes(1 << 20, 7)},
        {"16 MB of zeros", core::Data(16 << 20, 0)},  // inflates to ~1000x its file size
        {"one byte", core::Data{42}},
        {"bytes that look like a gzip header", core::Data{0x1f, 0x8b, 0x08, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(hostSaveTempFile(nullptr, c.data.data(), c.data.size(), "snapshot"));
        // Reads the file past the engine's loader to see the form it has on disk.
        auto onDisk = core::readFile(core::Paths::temporary() / "snapshot");
        ASSERT_TRUE(onDisk);
        ASSERT_GE(onDisk->size(), 2u);
        EXPECT_EQ((*onDisk)[0], 0x1f);  // written as gzip
        EXPECT_EQ((*onDisk)[1], 0x8b);
        HostByteArray back = hostLoadTempFile(nullptr, "snapshot");
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(*back == c.data);
    }
    // No temporary name is left beside the file.
    int files = 0;
    for (auto& e : fs::directory_iterator(core::Paths::temporary())) files += e.is_regular_file();
    // The cases share one name and overwrite each other, so a single file must remain; a second
    // would be a leftover of the writing.
    EXPECT_EQ(files, 1);
}

// Snapshot files are gzip streams as zlib writes them (this build's writer, and earlier
// ones): each reads back as its bytes, whether it inflates in one call or through zlib, at
// every level and for pixels that compress hardly at all, a little or a thousandfold.
TEST_F(HostFilesTest, GzipFilesFromZlibReadBackAtEveryLevel) {
    core::Data layer(size_t(512) * 384 * 4, 0);  // a layer: transparent, a band, a gradient
    for (size_t i = 0; i < layer.size(); i += 4) {
        // Four bytes make a pixel and 512 pixels a row. Byte 204800 is pixel 51200, so x is 0 and
        // y is 100: the start of the band.
        const size_t px = i / 4, x = px % 512, y = px / 512;
        if (y >= 100 && y < 200) layer[i] = 40, layer[i + 1] = 80, layer[i + 2] = 120, layer[i + 3] = 128;
        // The cast wraps at 256, so the gradient runs twice across the 512 pixels.
        if (y >= 300) layer[i] = uint8_t(x), layer[i + 3] = 255;
    }
    struct Case {
        const char* what;
        core::Data data;
    };
    const Case cases[] = {
        {"random bytes", randomBytes(300000, 11)},
        {"a layer", layer},
        {"zeros", core::Data(size_t(4) << 20, 0)},
    };
    const fs::path tmp = core::Paths::temporary();
    for (const Case& c : cases)
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
            // Written with the test's own gzip helper, because the level can be chosen there and
            // hostSaveTempFile takes none.
            enginetest::writeFile(tmp / "old", std::vector<uint8_t>(gzip(c.data, level)));
            HostByteArray back = hostLoadTempFile(nullptr, "old");
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(*back == c.data);
        }
}

TEST_F(HostFilesTest, TempFileEdgeCases) {
    const fs::path tmp = core::Paths::temporary();
    // Empty bytes write an empty file, read back as an empty array (not null).
    ASSERT_TRUE(hostSaveTempFile(nullptr, HostByteArray(), "empty"));
    EXPECT_EQ(fs::file_size(tmp / "empty"), 0u);
    HostByteArray empty = hostLoadTempFile(nullptr, "empty");
    // Null stands for a failed load, so an empty file has to give an array of length 0 for callers
    // to tell the two apart.
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());

    // A file without a compression header is returned as it is (deflate could not be set up).
    const core::Data raw = {'R', 'G', 'B', 'A', 0, 1, 2, 3};
    enginetest::writeFile(tmp / "raw", std::vector<uint8_t>(raw));
    HostByteArray rawBack = hostLoadTempFile(nullptr, "raw");
    ASSERT_NE(rawBack, nullptr);
    EXPECT_EQ(*rawBack, raw);

    // gzip and zlib streams from elsewhere inflate.
    const core::Data payload = randomBytes(5000, 3);
    enginetest::writeFile(tmp / "gz", std::vector<uint8_t>(gzip(payload)));
    enginetest::writeFile(tmp / "zl", std::vector<uint8_t>(zlibCompress(payload)));
    for (const char* name : {"gz", "zl"}) {
        HostByteArray b = hostLoadTempFile(nullptr, name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(*b == payload) << name;
    }

    // A truncated or corrupt compressed file is a failure, not pixels.
    core::Data truncated = gzip(payload);
    // Half the stream also loses the trailer, so neither the data nor its checksum is complete.
    truncated.resize(truncated.size() / 2);
    core::Data corrupt = gzip(payload);
    // Starting at byte 20 leaves the 10-byte gzip header whole. The file is still recognised as
    // compressed and must fail while inflating, not be returned as raw bytes.
    for (size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
    // The length in the trailer sizes the buffer: one that lies, smaller or far larger than
    // the stream (4 GiB), is refused as well.
    core::Data shorter = gzip(payload), longer = gzip(payload);
    // The trailer's last four bytes are the length, lowest byte first. 5000 is 0x1388, so the
    // flipped bit makes it 5016, which is 16 bytes more than the stream yields.
    shorter[shorter.size() - 4] ^= 0x10;
    for (size_t i = longer.size() - 4; i < longer.size(); ++i) longer[i] = 0xff;
    enginetest::writeFile(tmp / "truncated", std::vector<uint8_t>(truncated));
    enginetest::writeFile(tmp / "corrupt", std::vector<uint8_t>(corrupt));
    enginetest::writeFile(tmp / "shorter", std::vector<uint8_t>(shorter));
    enginetest::writeFile(tmp / "longer", std::vector<uint8_t>(longer));
    {
        // The block ends this capture before the next one is made below.
        core::LogCapture log;
        for (const char* name : {"truncated", "corrupt", "shorter", "longer"})
            EXPECT_EQ(hostLoadTempFile(nullptr, name), nullptr) << name;
    }

    // Missing files, and names that would leave the private folder.
    EXPECT_EQ(hostLoadTempFile(nullptr, "missing"), nullptr);
    core::LogCapture log;
    EXPECT_FALSE(hostSaveTempFile(nullptr, raw.data(), raw.size(), "../escape"));
    EXPECT_FALSE(hostSaveTempFile(nullptr, raw.data(), raw.size(), ".."));
    EXPECT_FALSE(hostSaveTempFile(nullptr, raw.data(), raw.size(), nullptr));
    // This is where the first of the refused names would have put its file.
    EXPECT_FALSE(fs::exists(tmp.parent_path() / "escape"));
    EXPECT_EQ(hostLoadTempFile(nullptr, "../raw"), nullptr);

    // Overwriting replaces; deleting removes and ignores a missing file.
    ASSERT_TRUE(hostSaveTempFile(nullptr, raw.data(), 3, "raw"));
    EXPECT_EQ(*hostLoadTempFile(nullptr, "raw"), core::Data(raw.begin(), raw.begin() + 3));
    hostDeleteTempFile(nullptr, "raw");
    EXPECT_FALSE(fs::exists(tmp / "raw"));
    hostDeleteTempFile(nullptr, "raw");
    hostDeleteTempFile(nullptr, nullptr);
}

// Reading into a buffer of the file's length gives what the general reader gives, for every
// kind of file it reads, and nothing for a buffer of another length or a file it refuses;
// nothing is written past the buffer's end.
TEST_F(HostFilesTest, TempFilesReadIntoABufferOfTheirLength) {
    const fs::path tmp = core::Paths::temporary();
    const core::Data payload = randomBytes(70000, 5);
    core::Data pixels(size_t(300) * 200 * 4, 0);
    // The first byte of a pixel is its column, wrapping at 256, and the fourth is 255, so the
    // pixels compress but are not uniform.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = uint8_t(i / 4 % 300), pixels[i + 3] = 255;
    ASSERT_TRUE(hostSaveTempFile(nullptr, pixels.data(), pixels.size(), "ours"));
    ASSERT_TRUE(hostSaveTempFile(nullptr, HostByteArray(), "empty"));
    // The gzip format lets several members follow one another in a file. The trailer at the end
    // tells only of the second, 240000 bytes, while both together hold 310000, so that length
    // alone cannot size the result.
    core::Data twoMembers = gzip(payload);
    const core::Data second = gzip(pixels);
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    core::Data corrupt = gzip(pixels);
    for (size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
    core::Data truncated = gzip(pixels);
    truncated.resize(truncated.size() / 2);
    core::Data lying = gzip(pixels);  // the trailer gives a length the stream does not fill
    // 240000 ends in the byte 0x80; the flipped bit turns the stated length into 240016.
    lying[lying.size() - 4] ^= 0x10;
    enginetest::writeFile(tmp / "level9", std::vector<uint8_t>(gzip(pixels, 9)));
    enginetest::writeFile(tmp / "zlib", std::vector<uint8_t>(zlibCompress(payload)));
    enginetest::writeFile(tmp / "raw", std::vector<uint8_t>{'R', 'G', 'B', 'A', 9, 8, 7, 6});
    enginetest::writeFile(tmp / "members", std::vector<uint8_t>(twoMembers));
    enginetest::writeFile(tmp / "corrupt", std::vector<uint8_t>(corrupt));
    enginetest::writeFile(tmp / "truncated", std::vector<uint8_t>(truncated));
    enginetest::writeFile(tmp / "lying", std::vector<uint8_t>(lying));
    struct Case {
        const char* name;
        bool reads;
    };
    const Case cases[] = {{"ours", true},     {"empty", true},    {"level9", true},    {"zlib", true},
                          {"raw", true},      {"members", true},  {"corrupt", false},  {"truncated", false},
                          {"lying", false},   {"missing", false}, {"../ours", false}};
    core::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostByteArray whole = hostLoadTempFile(nullptr, c.name);
        ASSERT_EQ(whole != nullptr, c.reads);
        // A refused file has no length to go by. The size of the pixels is used because it is the
        // true length behind the corrupt, truncated and lying files, so a refusal there cannot be
        // put down to a wrong length.
        const size_t n = whole ? whole->size() : pixels.size();
        // Tries the exact length, one more and one less. For the empty file one less would wrap
        // around to a huge number, so 4 is tried instead.
        for (size_t length : {n, n + 1, n > 0 ? n - 1 : n + 4}) {
            SCOPED_TRACE(length);
            constexpr uint8_t kGuard = 0xa5;
            // The 64 extra bytes hold a known pattern. They lie beyond the length that the reader
            // is told of, so a change in them reveals an overrun.
            std::vector<uint8_t> out(length + 64, kGuard);
            const bool read = hostLoadTempFileInto(nullptr, c.name, out.data(), length);
            EXPECT_EQ(read, c.reads && length == n);
            if (read) {
                EXPECT_TRUE(std::equal(whole->begin(), whole->end(), out.begin()));
            }
            // Checked after refused reads as well, since a corrupt stream may produce output
            // before its error is found. What the buffer itself holds after a failure is not
            // checked.
            EXPECT_TRUE(std::all_of(out.begin() + long(length), out.end(), [](uint8_t b) { return b == kGuard; }))
                << "written past the end";
        }
    }
}

TEST_F(HostFilesTest, TempFileWriteFailureIsReported) {
    const fs::path tmp = core::Paths::temporary();
    // A folder of that name makes the write fail for whoever runs the test, whereas a read-only
    // folder would not stop root.
    fs::create_directory(tmp / "taken");  // a folder where the file should go
    core::LogCapture log;
    const uint8_t b[] = {1, 2, 3};
    EXPECT_FALSE(hostSaveTempFile(nullptr, b, 3, "taken"));
}

}  // namespace
