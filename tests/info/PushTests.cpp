// Push registration against a loopback notification server: when the app asks (the launch
// count and the share), the token's text form, what the server must answer, the postponement
// while a finger is on the canvas; and the pushed message: its links found once (the
// overlapping-links fixture), the payloads without text, the alert and its links.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "info/InfoSettings.h"
#include "info/OstrelInfoEditor.h"
#include "info/OstrelPushAlert.h"
#include "info/OstrelPushRegistration.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/DesktopHandOff.h"
#include "services/OstrelServices.h"
#include "tests/services/LoopbackServer.h"
#include "tests/support/TempHome.h"

namespace {

// Lets a case say whether a finger is on the canvas. The default is idle, so registration goes
// ahead at once unless a case sets it otherwise.
class TouchEditor : public OstrelInfoEditor {
public:
    bool idle = true;
    bool isCanvasTouchIdle() const override { return idle; }
};

// Two kinds of time meet here. The main run loop follows a manual clock, so the five-second
// postponement passes without waiting, while the loopback server answers in real time and needs
// settle(). The registration object, the editor and the clock are shared by the whole process, so
// SetUp installs them and TearDown takes them back for the next case.
class PushTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scope comes first, since defaults() and the registration go through the current
        // services. Its defaults are kept in a temporary home, so no stored token or version
        // carries over from one case to the next.
        services_ = std::make_unique<OstrelServices::Scope>();
        (*services_)->setDefaults(std::make_unique<core::UserDefaults>(home_.config() / "ostrel.plist"));
        (*services_)->setHttpClient(services::makeHttpClient({.allowLoopbackHttp = true}));
        editor_ = std::make_shared<TouchEditor>();
        OstrelInfoEditor::install(editor_);
        clock_ = std::make_shared<core::ManualClock>();
        core::RunLoop::main().setClock(clock_);
        // The handler runs on a thread of the server, so the list of queries is guarded by the
        // mutex. The cases set the answer before they send the request it belongs to.
        server_.server().Get("/notifications/add_device.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            queries_.push_back(req.params);
            res.set_content(answer_, "text/plain");
        });
        server_.start();
        // The address is read from the server only after it has been started.
        defaults().setString(infosettings::kNotificationServer, server_.base());
        push_ = std::make_shared<services::InjectedPushService>();
        push_->token = {0xab, 0xcd};
        OstrelPushRegistration::shared()->setPushService(push_);
    }
    void TearDown() override {
        // The registration is dropped first, while the editor, the clock and the services it works
        // with are still in place; the services go last.
        OstrelPushRegistration::resetForTesting();
        OstrelInfoEditor::install(nullptr);
        core::RunLoop::main().setClock(nullptr);
        server_.stop();
        services_.reset();
    }
    core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }
    std::shared_ptr<OstrelPushRegistration> reg() { return OstrelPushRegistration::shared(); }
    // Waits (real time) until the sent requests have been answered and applied.
    void settle() {
        // Waits while the main loop can still take in the answers. Afterwards the confirmed state
        // and the stored token can be read. The cases that expect no request call it too, so that
        // a wrongly sent one would have time to arrive before the count is checked.
        ASSERT_TRUE(testing_support::waitOnMain([&] { return reg()->pendingRequests() == 0; }));
    }
    size_t requests() {
        std::lock_guard lock(mutex_);
        return queries_.size();
    }
    // Needs at least one recorded query, since back() on an empty vector is undefined. The callers
    // assert the number of requests first.
    std::multimap<std::string, std::string> lastQuery() {
        std::lock_guard lock(mutex_);
        return queries_.back();
    }

    testsupport::TempHome home_;
    std::unique_ptr<OstrelServices::Scope> services_;
    std::shared_ptr<TouchEditor> editor_;
    std::shared_ptr<core::ManualClock> clock_;
    testing_support::LoopbackServer server_;
    std::shared_ptr<services::InjectedPushService> push_;
    std::mutex mutex_;
    std::vector<std::multimap<std::string, std::string>> queries_;
    // The answer that confirms a token. It is compared exactly: a case below shows that "OK" and
    // "ok" with a line end do not count.
    std::string answer_ = "ok";
};

}  // namespace

TEST_F(PushTest, RegistrationTypeByLaunchesFlagAndVersion) {
    struct Case {
        int64_t sessions;
        bool flag, registered;
        int type;
    };
    // Type 1 needs all three at once: at least 4 launches, the flag, and a current version that
    // has not been confirmed. The first row fails by one launch, the fourth by the flag, the fifth
    // by the version.
    const Case cases[] = {{3, true, false, 0}, {4, true, false, 1}, {9, true, false, 1},
                          {4, false, false, 0}, {4, true, true, 0}, {0, false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sessions << " " << c.flag << " " << c.registered);
        defaults().setInteger(kPushSessionCountKey, c.sessions);
        // Registered means that the stored version equals the running one. The other branch stores
        // a different text instead of nothing, which shows that the mere presence of a value is
        // not enough.
        if (c.registered)
            defaults().setString(kPushVersionSentKey, core::Bundle::main().version());
        else
            defaults().setString(kPushVersionSentKey, "an older version");
        EXPECT_EQ(reg()->registrationType(c.flag), c.type);
    }
}

TEST_F(PushTest, TheTokenGoesToTheServerAsHexAndOkConfirmsItOncePerVersion) {
    defaults().setInteger(kPushSessionCountKey, 3);
    reg()->registerForNotifications(true);
    // Not to be confused with requests(): this counter belongs to the push service and counts the
    // permission requests, while requests() counts the queries that reached the loopback server.
    EXPECT_EQ(push_->requests, 0) << "three launches: nothing is asked";

    defaults().setInteger(kPushSessionCountKey, 4);
    reg()->registerForNotifications(true);
    EXPECT_EQ(push_->requests, 1) << "the permission is asked";
    settle();
    ASSERT_EQ(requests(), 1u);
    auto q = lastQuery();
    EXPECT_EQ(q.find("app")->second, "ostrel");
    // The bytes 0xab and 0xcd of the injected token, as lower-case digits without brackets or
    // spaces.
    EXPECT_EQ(q.find("token")->second, "abcd");
    EXPECT_EQ(q.find("version")->second, core::Bundle::main().version());
    EXPECT_TRUE(reg()->isRegisteredForNotifications());
    EXPECT_EQ(defaults().stringForKey(kPushVersionSentKey), core::Bundle::main().version());
    EXPECT_TRUE(defaults().dataForKey(kPushDeviceTokenKey).empty()) << "the token is dropped once confirmed";

    // The next share asks nothing and sends nothing.
    reg()->registerForNotifications(true);
    settle();
    // The confirmed version is now stored, so the registration type is 0 and the call ends before
    // it reaches the platform or the server.
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(push_->registrations, 1);
}

TEST_F(PushTest, AnyOtherAnswerKeepsTheTokenForTheNextTime) {
    defaults().setInteger(kPushSessionCountKey, 5);
    // Near misses on purpose: another letter case, a trailing line end, nothing at all, and a
    // plain refusal.
    for (const char* answer : {"OK", "ok\n", "", "error"}) {
        SCOPED_TRACE(answer);
        answer_ = answer;
        reg()->registerForNotifications(true);
        settle();
        EXPECT_FALSE(reg()->isRegisteredForNotifications());
        // The raw bytes are stored, not the hex text; the text is made when the address is built.
        EXPECT_EQ(defaults().dataForKey(kPushDeviceTokenKey), (core::Data{0xab, 0xcd})) << "kept";
    }
    const size_t sent = requests();
    // Four answers, four rounds, four queries. The platform was asked for a token in the first
    // round only, and the later rounds took the stored one.
    EXPECT_EQ(sent, 4u) << "each share sent the kept token again";
    EXPECT_EQ(push_->registrations, 1) << "without asking the platform again";
    answer_ = "ok";
    reg()->registerForNotifications(true);
    settle();
    EXPECT_TRUE(reg()->isRegisteredForNotifications());
}

TEST_F(PushTest, NoServerSetOrAPlainHttpServerSendsNothing) {
    defaults().setInteger(kPushSessionCountKey, 4);
    // Without a server there is no address to send to, but the token is still fetched and stored.
    defaults().removeObjectForKey(infosettings::kNotificationServer);
    reg()->registerForNotifications(true);
    settle();
    EXPECT_EQ(requests(), 0u);
    EXPECT_FALSE(defaults().dataForKey(kPushDeviceTokenKey).empty()) << "kept for when a server is set";

    // Outside loopback only https is spoken: the client refuses, the token stays.
    (*services_)->setHttpClient(services::makeHttpClient());
    // The server address is back, but the client now in use was made without the loopback
    // allowance. It refuses plain http itself, so the server sees no query.
    defaults().setString(infosettings::kNotificationServer, server_.base());
    reg()->registerForNotifications(true);
    settle();
    EXPECT_EQ(requests(), 0u);
    EXPECT_FALSE(reg()->isRegisteredForNotifications());
}

TEST_F(PushTest, AFingerOnTheCanvasPostponesTheRequestByFiveSeconds) {
    defaults().setInteger(kPushSessionCountKey, 4);
    editor_->idle = false;
    reg()->registerForNotifications(true);
    EXPECT_EQ(push_->requests, 0);
    // The first check, at 0 s, finds a finger down. At 4.9 s nothing has happened; at 5 s the
    // second check finds the finger still there and waits until 10 s. The finger is up from 5.1 s
    // on, and the run to 10.1 s passes the third check, which asks.
    core::RunLoop::main().runFor(4.9);
    EXPECT_EQ(push_->requests, 0) << "not before 5 s";
    core::RunLoop::main().runFor(0.2);
    EXPECT_EQ(push_->requests, 0) << "still touching: postponed again";
    editor_->idle = true;
    core::RunLoop::main().runFor(5.0);
    EXPECT_EQ(push_->requests, 1) << "asked once the finger is up";
    settle();
    EXPECT_TRUE(reg()->isRegisteredForNotifications());
}

TEST(PushToken, TextFormAndHexAndTheEscapedAddress) {
    EXPECT_EQ(OstrelPushRegistration::tokenHex("<ab cd>"), "abcd");
    EXPECT_EQ(OstrelPushRegistration::tokenHex("<0a1b2c3d 4e5f6a7b>"), "0a1b2c3d4e5f6a7b");
    // Four bytes make a group of eight digits, and the rest follows after a space: five bytes give
    // one full group and a group of two digits.
    EXPECT_EQ(OstrelPushRegistration::tokenDescription({0x0a, 0x1b, 0x2c, 0x3d, 0x4e}), "<0a1b2c3d 4e>");
    EXPECT_EQ(OstrelPushRegistration::tokenHex(OstrelPushRegistration::tokenDescription({0xab, 0xcd})), "abcd");
    // The slash at the end of the base is not doubled. The values are escaped one by one: a bare
    // ampersand in the token would end it and start another parameter, so it becomes %26, and the
    // space and the equals sign become %20 and %3D.
    EXPECT_EQ(OstrelPushRegistration::registrationURL("https://push.example/", "ab&c", "1.0 beta=2"),
              "https://push.example/notifications/add_device.php?app=ostrel&token=ab%26c&version=1.0%20beta%3D2");
    // An empty base gives an empty address, not a path without a host.
    EXPECT_EQ(OstrelPushRegistration::registrationURL("", "abcd", "1"), "");
}

// ---- The pushed message ------------------------------------------------------------------------

TEST(PushMessage, LinksThatContainOneAnotherStayWhole) {
    // The bare address is also the tail of the full one. Replacing each occurrence of the short
    // text would hit the inside of the long link as well and put one link into another.
    const std::string text = "News on www.a.com and http://www.a.com\r\nsee www.a.com again, not applewebdata://x";
    const std::vector<std::string> hosts = {"sho.rt"};
    // Each different link is listed once, in the order of first appearance: two entries, although
    // the text holds three occurrences. The pieces below keep all three.
    EXPECT_EQ(pushmessage::links(text, hosts), (std::vector<std::string>{"www.a.com", "http://www.a.com"}));
    auto pieces = pushmessage::pieces(text, hosts);
    std::vector<std::pair<std::string, std::string>> linkPieces;
    for (const auto& p : pieces)
        if (p.isLink()) linkPieces.push_back({p.text, p.url});
    EXPECT_EQ(linkPieces, (std::vector<std::pair<std::string, std::string>>{
                              {"www.a.com", "http://www.a.com"},
                              {"http://www.a.com", "http://www.a.com"},
                              {"www.a.com", "http://www.a.com"}}));
    const std::string html = pushmessage::HTMLWithTitle_withText("Ostrel", text, hosts);
    // The carriage return and the line feed together make one line break, not two.
    EXPECT_NE(html.find("News on <a href=\"http://www.a.com\">www.a.com</a> and "
                        "<a href=\"http://www.a.com\">http://www.a.com</a><br/>see "
                        "<a href=\"http://www.a.com\">www.a.com</a> again, not applewebdata://x"),
              std::string::npos)
        << html;
    // Link hosts of the settings; markup in the message is text.
    auto shortened = pushmessage::pieces("go sho.rt/x <b>now</b>", hosts);
    ASSERT_EQ(shortened.size(), 3u);
    EXPECT_EQ(shortened[1].url, "http://sho.rt/x");
    EXPECT_NE(pushmessage::HTMLWithTitle_withText("T", "<b>now</b>", {}).find("&lt;b&gt;now&lt;/b&gt;"),
              std::string::npos);
}

TEST(PushMessage, OnlyAnAlertTextIsShown) {
    auto payload = [](core::Value alert) {
        return core::Value(core::Dictionary{{"aps", core::Value(core::Dictionary{{"alert", std::move(alert)}})}});
    };
    EXPECT_EQ(pushmessage::alertText(payload(core::Value("Hello"))), "Hello");
    // An alert given as a dictionary yields no text, even though it has a body; only a plain
    // string does.
    EXPECT_EQ(pushmessage::alertText(payload(core::Value(core::Dictionary{{"body", core::Value("x")}}))), "");
    EXPECT_EQ(pushmessage::alertText(core::Value(core::Dictionary{{"aps", core::Value(core::Dictionary{})}})), "");
    EXPECT_EQ(pushmessage::alertText(core::Value(core::Dictionary{})), "");
    // The payload itself may be something other than a dictionary; that too ends in an empty text.
    EXPECT_EQ(pushmessage::alertText(core::Value("aps")), "");
    EXPECT_EQ(pushmessage::alertText(pushmessage::payloadFromJSON(R"({"aps": {"alert": "From JSON"}})")), "From JSON");
    EXPECT_TRUE(pushmessage::payloadFromJSON("{not json").isNull());
}

// This case does not use the push fixture, so it sets up its own home and services. The home is
// declared first and therefore outlives the scope.
TEST(PushMessage, TheAlertShowsTheMessageAndATappedLinkClosesItAndOpensOutside) {
    testsupport::TempHome home;
    OstrelServices::Scope scope;
    auto desktop = std::make_shared<services::RecordingDesktopHandOff>();
    // The hand-off is set for the whole process and is taken back at the end of the case, so that
    // later cases do not record into this one.
    services::setDesktopHandOff(desktop);
    auto host = core::make<ui::View>();
    host->setFrame(gfx::Rect(0, 0, 375, 812));
    EXPECT_FALSE(OstrelPushAlertView::showAlertViewWithTitle_message_onView("Ostrel", "", host)) << "no text, no alert";
    EXPECT_TRUE(host->subviews().empty());

    auto alert = OstrelPushAlertView::showAlertViewWithTitle_message_onView(
        "Ostrel", "A new version is out: see www.example.org for what is new", host);
    ASSERT_TRUE(alert);
    EXPECT_EQ(OstrelPushAlertView::currentAlertView(), alert);
    EXPECT_EQ(alert->titleLabel()->text(), "Ostrel");
    EXPECT_EQ(alert->okButton()->titleForState(ui::ControlStateNormal).value_or(""), "OK");
    auto message = alert->messageView();
    // The words get their frames from the layout, and the points tested below are taken from those
    // frames.
    message->layoutIfNeeded();
    // The link word, found where it was laid out.
    const OstrelLinkTextView::Word* link = nullptr;
    for (const auto& w : message->words())
        if (w.text == "www.example.org") link = &w;
    ASSERT_TRUE(link);
    // The centre of the link word gives the full address with its scheme, while the first word of
    // the sentence gives an empty text.
    EXPECT_EQ(message->linkAt(gfx::Point(link->frame.midX(), link->frame.midY())), "http://www.example.org");
    EXPECT_EQ(message->linkAt(gfx::Point(message->words()[0].frame.midX(), message->words()[0].frame.midY())), "");
    EXPECT_LE(alert->card()->frame().size.width, 300);
    alert->openLink(message->linkAt(gfx::Point(link->frame.midX(), link->frame.midY())));
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"http://www.example.org"});
    EXPECT_FALSE(alert->superview()) << "the link closed the alert";
    EXPECT_FALSE(OstrelPushAlertView::currentAlertView());

    // OK closes it too; a second message replaces the first.
    auto a1 = OstrelPushAlertView::showAlertViewWithTitle_message_onView("Ostrel", "one", host);
    auto a2 = OstrelPushAlertView::showAlertViewWithTitle_message_onView("Ostrel", "two", host);
    // The shared pointer keeps the first alert alive after it has left the host, so its missing
    // superview can still be checked.
    EXPECT_FALSE(a1->superview());
    a2->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(host->subviews().empty());
    services::setDesktopHandOff(nullptr);
}

TEST_F(PushTest, AVersionAlreadyConfirmedIsNeverSentAgainEvenWithAStoredToken) {
    // A token and the running version are both stored, a state the confirmation itself does not
    // leave behind, since it drops the token. The version alone must be enough to stop the
    // sending.
    defaults().setString(kPushVersionSentKey, core::Bundle::main().version());
    defaults().setObject(kPushDeviceTokenKey, core::Value(core::Data{0x12, 0x34}));
    reg()->registerForRemoteNotifications();
    settle();
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(push_->requests, 0);
    EXPECT_EQ(push_->registrations, 0);

    // Another version is sent, with the token kept from before.
    defaults().setString(kPushVersionSentKey, "0.0-older");
    // This call goes past the check of the launches: no launch count is set in this case, and the
    // query is sent all the same.
    reg()->registerForRemoteNotifications();
    settle();
    ASSERT_EQ(requests(), 1u);
    // The stored bytes 0x12 and 0x34, not the "abcd" of the injected service, so the kept token
    // was used.
    EXPECT_EQ(lastQuery().find("token")->second, "1234");
}
