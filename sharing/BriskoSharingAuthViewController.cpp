/*
 * Drives one browser sign-in from the app's side. The factory stores the address, delegate and
 * browser service; viewDidLoad builds the waiting screen and opens the address, and navigations
 * that reach the app later are passed to webView_shouldStartLoadWithRequest. That method compares
 * them with the delegate's callback address and turns a match into a result or a cancel. The
 * delegate pointer is the shared state: once a callback has been handled it is null, and later
 * events reach nobody.
 */
#include "sharing/BriskoSharingAuthViewController.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Localization.h"
#include "platform/gfx/Font.h"
#include "platform/services/WebSignIn.h"
#include "platform/ui/NavigationBar.h"
#include "sharing/SharingColors.h"

void BriskoSharingAuthViewController::registerMethods(core::Methods<BriskoSharingAuthViewController>& m)
{
    m.add("cancel", &BriskoSharingAuthViewController::cancel);
}

std::shared_ptr<BriskoSharingAuthViewController> BriskoSharingAuthViewController::initWithURL_delegate(
    const std::string& url, std::shared_ptr<BriskoSharingAuthViewControllerDelegate> delegate,
    const std::string& serviceName, services::WebSignIn* webSignIn)
{
    // webSignIn is kept as a plain pointer, so its owner must keep it alive until viewDidLoad has
    // run. Null is allowed and is handled there like a browser that did not open.
    auto page = core::make<BriskoSharingAuthViewController>();
    page->authorizeURL_ = url;
    page->delegate_ = std::move(delegate);
    page->serviceName_ = serviceName;
    page->webSignIn_ = webSignIn;
    page->setTitle(serviceName);
    page->navigationItem()->setTitle(serviceName);
    page->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withBarButtonSystemItem_target_action(ui::BarButtonSystemItem::Cancel, page, "cancel"));
    page->setPreferredContentSize({540, 320});
    return page;
}

void BriskoSharingAuthViewController::viewDidLoad()
{
    auto root = view();
    root->setBackgroundColor(sharingColor(SharingColor::PageBackground));
    message_ = core::make<ui::Label>();
    message_->setText(core::localizedString("Sign in with the page that opened in your browser.\n"
                                            "Ostrel goes on by itself once you have allowed it."));
    message_->setNumberOfLines(0);
    message_->setTextAlignment(gfx::TextAlignment::Center);
    message_->setTextColor(sharingColor(SharingColor::Text));
    message_->setFont(gfx::Font::systemFont(17));
    gfx::Rect b = root->bounds();
    message_->setFrame({20, 24, std::max(0.0, b.size.width - 40), 96});
    // The label has to be in the view before the load starts: startSpinner adds the spinner only
    // on the call that creates it, and only if message_ has a superview.
    root->addSubview(message_);
    // Loading the page: handing it to the browser.
    webViewDidStartLoad();
    bool opened = webSignIn_ && webSignIn_->openPage(authorizeURL_);
    if (!opened) {
        // Code -1 is not among the codes that the handler ignores, so this stops the spinner and
        // reaches the delegate.
        webView_didFailLoadWithError({-1, "The browser could not be opened."});
        return;
    }
}

void BriskoSharingAuthViewController::cancel()
{
    if (auto d = delegate_)
        d->tokenAuthorizeCancelledView(*this);
}

void BriskoSharingAuthViewController::startSpinner()
{
    if (!spinner_) {
        spinner_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
        spinner_->setHidesWhenStopped(true);
        spinner_->setFrame({0, 0, 20, 20});
        if (message_ && message_->superview()) {
            gfx::Rect b = view()->bounds();
            spinner_->setCenter({b.size.width / 2, 150});
            view()->addSubview(spinner_);
        }
    }
    spinner_->startAnimating();
}

void BriskoSharingAuthViewController::stopSpinner()
{
    if (spinner_)
        spinner_->stopAnimating();
}

std::optional<std::map<std::string, std::string>> BriskoSharingAuthViewController::callbackQueryParams(
    const std::string& url)
{
    // The fragment goes first, so a ? after # does not count. For done?a=1&b=2#c the query is
    // a=1&b=2; done? has nothing after the mark and gives nullopt.
    std::string rest = url.substr(0, url.find('#'));
    auto q = rest.find('?');
    if (q == std::string::npos || q + 1 >= rest.size())
        return std::nullopt;
    std::string query = rest.substr(q + 1);
    std::map<std::string, std::string> params;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string piece = query.substr(start, end - start);
        size_t eq = piece.find('=');
        // a=1 is stored, a= stores an empty value, and a=b=c or a bare a is skipped. A query with
        // no usable piece therefore gives an empty map, which the caller still reports as success.
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos)
            params[piece.substr(0, eq)] = piece.substr(eq + 1);
        start = end + 1;
    }
    return params;
}

bool BriskoSharingAuthViewController::webView_shouldStartLoadWithRequest(const std::string& url)
{
    auto d = delegate_;
    if (!d)
        return true;
    std::string callback = d->authorizeCallbackURL();
    // std::search finds an empty pattern at the start of any text, so without this test every
    // navigation would end the sign-in.
    if (callback.empty())
        return true;
    auto it = std::search(url.begin(), url.end(), callback.begin(), callback.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (it == url.end())
        return true;
    if (it != url.begin() && callbackLocationAtBeginning_)
        return true;
    auto params = callbackQueryParams(url);
    if (params)
        d->tokenAuthorizeView_didFinishWithSuccess_queryParams_error(*this, true, params, std::nullopt);
    else
        cancel();
    // Cleared only now, because cancel() reads delegate_ itself.
    delegate_ = nullptr;
    return false;
}

void BriskoSharingAuthViewController::webView_didFailLoadWithError(const SharingPageError& error)
{
    if (error.code == -999 || error.code == 102 || error.code == -1100)
        return;
    stopSpinner();
    if (auto d = delegate_)
        d->tokenAuthorizeView_didFinishWithSuccess_queryParams_error(*this, false, std::nullopt, error);
}
