// The layers of one save are encoded side by side on the worker queues: the package equals,
// file for file, the one written when the same layers are encoded one at a time, each layer's
// bytes land in its own "Layer~<i>.png", and a layer that cannot be encoded fails the save by
// name instead of leaving an empty file behind.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "documents/DocumentPackage.h"
#include "platform/core/PropertyList.h"
#include "tests/documents/package/DocumentTestSupport.h"

using namespace doctest;

namespace {

// Wraps the package's encoder and records how many layer encodes ran at the same time. With
// a meeting point, each encode waits (at most a few seconds) until `meet` encodes are under
// way or the last of `total` has started, so that encodes which can run side by side are seen
// doing so.
struct EncodeWatch {
    std::mutex mutex;
    std::condition_variable cv;
    int inFlight = 0, most = 0, started = 0;
    int meet = 0;          // 0: no meeting point
    int total = 0;
    int64_t failAt = -1;   // this layer's encode gives nothing
    bool serial = false;   // one encode at a time
    std::mutex serialMutex;

    BriskoDocument::LayerEncoder encoder() {
        return [this](int64_t layer, gfx::codec::RgbaBuffer pixels, int turn) {
            std::unique_lock<std::mutex> one(serialMutex, std::defer_lock);
            if (serial) one.lock();
            {
                std::unique_lock lock(mutex);
                ++started;
                most = std::max(most, ++inFlight);
                cv.notify_all();
                if (meet > 0) cv.wait_for(lock, std::chrono::seconds(5), [&] { return inFlight >= meet || started >= total; });
            }
            core::Data png = layer == failAt ? core::Data{} : package::layerPNG(std::move(pixels), turn);
            std::lock_guard lock(mutex);
            --inFlight;
            return png;
        };
    }
};

constexpr int kLayers = 8;

}  // namespace

TEST_F(DocumentGLTest, LayersEncodedSideBySideGiveThePackageOfOneAtATime) {
    // Turned on save (taller than wide, orientation 2): the turn reaches every encode.
    const fs::path parallelURL = temp_.path() / "Parallel.oxl";
    const fs::path serialURL = temp_.path() / "Serial.oxl";
    auto doc = freshEngine(48, 64, parallelURL);
    doc->setDrawingOrientation(2);
    while (wrapper_->numberOfLayers() < kLayers) wrapper_->addLayer();
    draw();
    ASSERT_EQ(rendererGetLayerCount(), kLayers);
    for (int i = 0; i < kLayers; ++i) loadPixels(i, pattern(20 + i, i == 0));
    const auto pixels = allLayers();

    EncodeWatch parallel;
    parallel.meet = 3;
    parallel.total = kLayers;
    doc->setLayerEncoder(parallel.encoder());
    ASSERT_TRUE(save(doc, parallelURL)) << doc->lastError().description;
    EXPECT_EQ(parallel.started, kLayers);
    EXPECT_GE(parallel.most, 3) << "the layers' encodes ran side by side";

    EncodeWatch serial;
    serial.serial = true;
    doc->setIgnoreModifiedLayers(true);  // every layer encoded again
    doc->setLayerEncoder(serial.encoder());
    ASSERT_TRUE(save(doc, serialURL)) << doc->lastError().description;
    EXPECT_EQ(serial.started, kLayers);
    EXPECT_EQ(serial.most, 1);

    const auto a = packageFiles(parallelURL);
    const auto b = packageFiles(serialURL);
    ASSERT_EQ(a.size(), size_t(kLayers) + 3) << "every layer, the plist and the two previews";
    EXPECT_TRUE(a == b) << "the same files with the same bytes";

    // Each layer's own pixels in its own file, and the plist naming them bottom first.
    for (int i = 0; i < kLayers; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const std::string name = package::layerFileName(i);
        ASSERT_TRUE(a.count(name));
        EXPECT_TRUE(a.at(name) == package::layerPNG({48, 64, pixels[size_t(i)]}, 2));
    }
    const auto& plist = a.at("Properties.plist");
    const core::plist::Result meta = core::plist::parse(plist);
    ASSERT_TRUE(meta);
    const core::Value& layers = (*meta.value)["Layers"];
    ASSERT_TRUE(layers.isArray());
    ASSERT_EQ(layers.arrayValue().size(), size_t(kLayers));
    for (int i = 0; i < kLayers; ++i)
        EXPECT_EQ(layers.arrayValue()[size_t(i)]["File"].stringValue(), package::layerFileName(i)) << i;

    // What was written opens again with every layer's pixels.
    reopen(parallelURL, 48, 64);
    ASSERT_EQ(rendererGetLayerCount(), kLayers);
    const auto again = allLayers();
    for (int i = 0; i < kLayers; ++i) EXPECT_TRUE(again[size_t(i)] == pixels[size_t(i)]) << "layer " << i;
}

TEST_F(DocumentGLTest, ALayerThatCannotBeEncodedFailsTheSaveByNameAndIsWrittenNextTime) {
    const fs::path url = temp_.path() / "Failing.oxl";
    auto doc = freshEngine(40, 30, url);
    while (wrapper_->numberOfLayers() < 4) wrapper_->addLayer();
    draw();
    for (int i = 0; i < 4; ++i) loadPixels(i, pattern(40 + i, i == 0));
    ASSERT_TRUE(save(doc, url));
    const auto before = packageFiles(url);

    // Layers 1 and 2 changed; layer 2's encode gives nothing.
    loadPixels(1, pattern(50));
    loadPixels(2, pattern(51));
    EncodeWatch failing;
    failing.failAt = 2;
    doc->setLayerEncoder(failing.encoder());
    EXPECT_FALSE(save(doc, url));
    EXPECT_EQ(failing.started, 2) << "both changed layers were encoded";
    EXPECT_NE(doc->lastError().description.find("Layer~2.png"), std::string::npos) << doc->lastError().description;
    EXPECT_TRUE(packageFiles(url) == before) << "the package on disk is the last good one";

    // With the encoder back, the next save writes both layers the failed one could not.
    doc->setLayerEncoder(nullptr);
    const auto pixels = allLayers();
    ASSERT_TRUE(save(doc, url)) << doc->lastError().description;
    const auto after = packageFiles(url);
    for (int i : {1, 2}) {
        SCOPED_TRACE("layer " + std::to_string(i));
        ASSERT_TRUE(after.count(package::layerFileName(i)));
        EXPECT_TRUE(after.at(package::layerFileName(i)) == package::layerPNG({40, 30, pixels[size_t(i)]}, 0));
    }
    EXPECT_TRUE(after.at("Layer~0.png") == before.at("Layer~0.png"));
    reopen(url, 40, 30);
    EXPECT_TRUE(allLayers() == pixels);
}
