#pragma once
// Web sign-in in the user's browser.
//
// A provider's sign-in page is opened in the browser (xdg-open, started detached); when the
// user has signed in, the provider redirects the browser to a callback URL, which reaches
// the app in one of two ways:
// - a loopback listener: 127.0.0.1 on a port the system picks, answering one request on the
//   expected path and then closing (also after a time limit);
// - the app's URL scheme, declared in its desktop entry: the URL handed to the app is given
//   to deliverURL().
// Either way the full callback URL (with its query) goes to the waiting session's handler on
// the main queue. Tests replace the browser with a scripted client (setBrowser).

#include <functional>
#include <memory>
#include <string>

namespace services {

using BrowserFn = std::function<bool(const std::string& url)>;

// Opens a URL with xdg-open, detached from this process; false when it could not be started.
bool openURLInBrowser(const std::string& url);

class LoopbackCallbackListener;

class WebSignIn {
public:
    using CallbackFn = std::function<void(const std::string& url)>;

    static WebSignIn& shared();

    void setBrowser(BrowserFn browser);  // null restores xdg-open
    bool openPage(const std::string& url);

    // Starts a one-shot loopback listener for the path; returns the callback URL
    // ("http://127.0.0.1:<port><path>"), or "" when no socket could be opened. A listener
    // started before is closed.
    std::string listenOnLoopback(const std::string& path, CallbackFn onCallback, double timeLimitSeconds = 600);
    // Waits for a URL of the app's scheme starting with prefix (case-insensitive).
    void awaitSchemeURL(const std::string& prefix, CallbackFn onCallback);
    // A URL handed to the app from outside; true when a waiting session took it.
    bool deliverURL(const std::string& url);
    // Closes the listener and forgets the waiting session.
    void stop();

    ~WebSignIn();

private:
    WebSignIn();
    BrowserFn browser_;
    std::unique_ptr<LoopbackCallbackListener> listener_;
    std::string schemePrefix_;
    CallbackFn schemeCallback_;
};

}  // namespace services
