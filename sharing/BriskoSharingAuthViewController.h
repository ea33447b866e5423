#pragma once
// The sign-in page of the OAuth sharers. The provider's page opens in the user's browser;
// this page stands in the app meanwhile (the service's name, what to do, a spinner and
// Cancel) and receives the navigations that reach the app: the callback URL the provider
// redirects the browser to, through the loopback listener or the app's URL scheme.
//
// webView_shouldStartLoadWithRequest decides, as for any navigation, whether the sign-in
// has ended: when the URL contains the delegate's callback URL (case-insensitively,
// anywhere unless callbackLocationAtBeginning), its query is split on "&" and "=" (pieces of
// exactly two parts, no percent-decoding, the last repeated key wins) and reported; a
// callback without a query is a cancel. After that the page drops its delegate.
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/WebSignIn.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisualEffectView.h"

class BriskoSharingAuthViewController;

struct SharingPageError {
    long code = 0;
    std::string description;
};

class BriskoSharingAuthViewControllerDelegate {
public:
    virtual ~BriskoSharingAuthViewControllerDelegate() = default;
    virtual std::string authorizeCallbackURL() = 0;
    virtual void tokenAuthorizeView_didFinishWithSuccess_queryParams_error(
        BriskoSharingAuthViewController& page, bool success, const std::optional<std::map<std::string, std::string>>& params,
        const std::optional<SharingPageError>& error) = 0;
    virtual void tokenAuthorizeCancelledView(BriskoSharingAuthViewController& page) = 0;
};

class BriskoSharingAuthViewController : public ui::ViewController {
    OSTREL_CLASS(BriskoSharingAuthViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<BriskoSharingAuthViewController>& m);

    static std::shared_ptr<BriskoSharingAuthViewController> initWithURL_delegate(
        const std::string& url, std::shared_ptr<BriskoSharingAuthViewControllerDelegate> delegate,
        const std::string& serviceName, services::WebSignIn* webSignIn);

    void viewDidLoad() override;
    void cancel();
    void startSpinner();
    void stopSpinner();

    // A navigation of the sign-in; false when the page takes it (the sign-in ended).
    bool webView_shouldStartLoadWithRequest(const std::string& url);
    void webViewDidStartLoad() { startSpinner(); }
    void webViewDidFinishLoad() { stopSpinner(); }
    // -999 (cancelled), 102 (interrupted) and -1100 (missing file) are ignored.
    void webView_didFailLoadWithError(const SharingPageError& error);

    bool callbackLocationAtBeginning() const { return callbackLocationAtBeginning_; }
    void setCallbackLocationAtBeginning(bool b) { callbackLocationAtBeginning_ = b; }
    const std::string& authorizeURL() const { return authorizeURL_; }
    const std::shared_ptr<BriskoSharingAuthViewControllerDelegate>& delegate() const { return delegate_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& spinner() const { return spinner_; }
    const ui::LabelRef& messageLabel() const { return message_; }

    // Splits a callback URL's query as the page does; nullopt when the URL has no query.
    static std::optional<std::map<std::string, std::string>> callbackQueryParams(const std::string& url);

private:
    bool callbackLocationAtBeginning_ = false;
    std::shared_ptr<BriskoSharingAuthViewControllerDelegate> delegate_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::string authorizeURL_;
    std::string serviceName_;
    services::WebSignIn* webSignIn_ = nullptr;
    ui::LabelRef message_;
};
using BriskoSharingAuthViewControllerRef = std::shared_ptr<BriskoSharingAuthViewController>;
