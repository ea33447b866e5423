#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/containers.h"
#include "engine/host_shim.h"
#include "tests/engine/support/engine_test_env.h"

namespace {

class EngineThreadTest : public enginetest::HomeTest {};

// The snapshot saver thread writes temporary files while the drawing thread reads others
// back and sends callbacks under the API mutex.
TEST_F(EngineThreadTest, SaverThreadWritesWhileTheDrawingThreadReadsAndSendsCallbacks) {
    const core::Data payload(64 * 1024, 7);
    ASSERT_TRUE(hostSaveTempFile(nullptr, payload.data(), payload.size(), "main-0"));
    EngineMutex* api = mutexCreate();
    std::atomic<int> saved{0};
    std::thread saver([&] {
        for (int i = 0; i < 20; i++) {
            core::Data d(32 * 1024, uint8_t(i));
            if (hostSaveTempFile(nullptr, d.data(), d.size(), ("saver-" + std::to_string(i % 4)).c_str())) saved++;
        }
    });
    auto host = core::make<core::Object>();
    int calls = 0;
    host->setInstanceMethod("onPaperSet", [&](const core::Value&) {
        calls++;
        return core::Value();
    });
    for (int i = 0; i < 20; i++) {
        mutexLock(api);
        HostByteArray back = hostLoadTempFile(nullptr, "main-0");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->size(), payload.size());
        hostSendCallback(api, nullptr, host, hostcb::onPaperSet, {});
        mutexUnlock(api);
    }
    saver.join();
    EXPECT_EQ(saved.load(), 20);
    EXPECT_EQ(calls, 20);
    for (int i = 0; i < 4; i++) {
        HostByteArray last = hostLoadTempFile(nullptr, ("saver-" + std::to_string(i)).c_str());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ((*last)[0], uint8_t(16 + i));  // the last write of each name is whole
    }
    mutexFree(api);
}

// A callback sent from a second thread while the drawing thread holds the API mutex must not
// release it: only the holder may.
TEST_F(EngineThreadTest, CallbackFromAnotherThreadLeavesTheHoldersMutexAlone) {
    EngineMutex* api = mutexCreate();
    mutexLock(api);
    auto host = core::make<core::Object>();
    std::atomic<bool> sawHeldElsewhere{false};
    host->setInstanceMethod("onRecordNeeded", [&](const core::Value&) {
        sawHeldElsewhere = !mutexHeldByCurrentThread(api) && !mutexTryLock(api);
        return core::Value();
    });
    std::thread other([&] { hostSendCallback(api, nullptr, host, hostcb::onRecordNeeded, {}); });
    other.join();
    EXPECT_TRUE(sawHeldElsewhere.load());
    EXPECT_TRUE(mutexHeldByCurrentThread(api));
    mutexUnlock(api);
    mutexFree(api);
}

}  // namespace
