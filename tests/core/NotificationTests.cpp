/*
 * Checks who hears a post, in what order, and when an observer drops out. Listeners and blocks
 * register with a local center and append to a shared log, so comparing the log with a list of
 * strings proves delivery, order and filtering at once. Delivery happens inside post(), which is
 * why the log can be read straight after it.
 */
#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"

namespace {

class Listener : public core::Object {
    OSTREL_CLASS(Listener, core::Object)
public:
    static void registerMethods(core::Methods<Listener>& m) { m.add("heard:", &Listener::heard); }
    // Writes "tag:name:value", with the value taken from key "k" of the user info. A post without
    // user info leaves the last part empty, as in "a:Changed:".
    void heard(const core::Value& v) {
        auto n = v.objectAs<core::Notification>();
        ASSERT_TRUE(n);
        log->push_back(tag + ":" + n->name() + ":" + n->userInfo()["k"].stringValue());
    }
    std::string tag;
    std::vector<std::string>* log = nullptr;
};

// The log is borrowed, not owned: the vector must outlive any post that can reach the listener.
std::shared_ptr<Listener> listener(const std::string& tag, std::vector<std::string>& log) {
    auto l = core::make<Listener>();
    l->tag = tag;
    l->log = &log;
    return l;
}

}  // namespace

TEST(Notifications, DeliveredSynchronouslyInRegistrationOrderWithFilter) {
    core::NotificationCenter center;
    std::vector<std::string> log;
    auto sender = core::make<core::Object>();
    auto other = core::make<core::Object>();
    auto a = listener("a", log), b = listener("b", log), c = listener("c", log);
    center.addObserver(a, "heard:", "Changed");
    // The block and b are tied to `sender`, while a and c take any sender. The post from `other`
    // below therefore reaches a and c alone.
    auto token = center.addObserverForName("Changed", sender, [&](const core::Notification& n) {
        log.push_back("block:" + n.name());
    });
    center.addObserver(b, "heard:", "Changed", sender);
    center.addObserver(c, "heard:", "");  // every name

    center.post("Changed", sender, core::Value(core::Dictionary{{"k", core::Value("v")}}));
    EXPECT_EQ(log, (std::vector<std::string>{"a:Changed:v", "block:Changed", "b:Changed:v", "c:Changed:v"}));

    log.clear();
    center.post("Changed", other);
    center.post("Other");
    EXPECT_EQ(log, (std::vector<std::string>{"a:Changed:", "c:Changed:", "c:Other:"}));

    log.clear();
    // The token returned for a block serves as its observer when removing it.
    center.removeObserver(token.get());
    center.addObserver(a, "heard:", "Other");
    center.removeObserver(a.get(), "Other");    // only a's "Other" entry goes
    center.removeObserver(c.get(), "Other");    // c observes every name: not an "Other" entry
    center.post("Changed", sender);
    center.post("Other");
    EXPECT_EQ(log, (std::vector<std::string>{"a:Changed:", "b:Changed:", "c:Changed:", "c:Other:"}));
}

TEST(Notifications, DeadObserversAndSendersAreDroppedNotCalled) {
    core::NotificationCenter center;
    std::vector<std::string> log;
    auto a = listener("a", log);
    auto b = listener("b", log);
    auto sender = core::make<core::Object>();
    center.addObserver(a, "heard:", "N");
    // b itself stays alive, but the sender it was tied to is released below. An entry whose sender
    // is gone must be dropped, not widened to match any sender.
    center.addObserver(b, "heard:", "N", sender);
    a.reset();
    sender.reset();
    center.post("N");
    EXPECT_TRUE(log.empty());
    // The post has also cleared both dead entries out of the center, not just skipped them.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(Notifications, AnObserverRemovedDuringAPostIsNotCalled) {
    core::NotificationCenter center;
    std::vector<std::string> log;
    auto b = listener("b", log);
    // On the first post this block removes b, which is next in line, and adds a "late" block. On
    // the second post it runs again and adds another, but just the one from the first post is
    // heard, so "late" appears once.
    center.addObserverForName("N", nullptr, [&](const core::Notification&) {
        log.push_back("first");
        center.removeObserver(b.get());
        center.addObserverForName("N", nullptr, [&](const core::Notification&) { log.push_back("late"); });
    });
    center.addObserver(b, "heard:", "N");
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));  // observers added during a post wait for the next
    log.clear();
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}
