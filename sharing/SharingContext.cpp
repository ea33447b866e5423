/*
 * Builds the context that sharers work through and answers its settings. A setting is looked up in
 * the user defaults first and in a built-in table second. The context is stored on the current
 * OstrelServices object, so current() makes one on demand for each services object and
 * setCurrent() replaces it there.
 */
#include "sharing/SharingContext.h"

#include <map>

#include "platform/ui/Application.h"
#include "services/OstrelServices.h"
#include "platform/ui/Window.h"

namespace {

const std::map<std::string, std::string>& builtInSettings()
{
    static const std::map<std::string, std::string> values = {
        {kSharingFlickrWebURL, "https://www.flickr.com"},
        {kSharingFlickrUploadURL, "https://up.flickr.com"},
        {kSharingTumblrWebURL, "https://www.tumblr.com"},
        {kSharingTumblrAPIURL, "https://api.tumblr.com"},
        {kSharingTumblrCallbackURL, "ostrel-tumblr://oauth-callback"},
        {kSharingDropboxAPIURL, "https://api.dropbox.com"},
        {kSharingDropboxContentURL, "https://api-content.dropbox.com"},
        {kSharingDropboxWebURL, "https://www.dropbox.com"},
        {kSharingPicasaURL, "https://picasaweb.google.com"},
    };
    return values;
}

}  // namespace

std::string SharingContext::setting(const std::string& key) const
{
    // An empty stored string counts as unset: "" under kSharingTumblrWebURL still gives the
    // built-in Tumblr host.
    if (defaults) {
        std::string value = defaults->stringForKey(key);
        if (!value.empty())
            return value;
    }
    auto it = builtInSettings().find(key);
    // Keys without a built-in value, such as the consumer keys and secrets, come back as an empty
    // string.
    return it == builtInSettings().end() ? "" : it->second;
}

std::shared_ptr<SharingContext> SharingContext::standardContext()
{
    auto c = std::make_shared<SharingContext>();
    auto app = OstrelServices::current();
    c->keychain = app->keychain();
    c->http = app->httpClient();
    // Raw pointers, here and for webSignIn: holding the context does not keep their targets alive.
    c->defaults = &app->defaults();
    c->webSignIn = &services::WebSignIn::shared();
    c->presentPage = [](const ui::ViewControllerRef& page) {
        auto window = ui::Application::sharedApplication().keyWindow();
        if (window && window->rootViewController())
            window->rootViewController()->presentViewController_animated_completion(page, true, nullptr);
    };
    c->dismissPage = [](const ui::ViewControllerRef& page) {
        // Dismissal goes through the presenter, so a null page or one not being presented is left
        // alone.
        if (page && page->presentingViewController())
            page->presentingViewController()->dismissViewControllerAnimated_completion(true, nullptr);
    };
    return c;
}

std::shared_ptr<SharingContext> SharingContext::current()
{
    auto app = OstrelServices::current();
    if (!app->sharingContext)
        app->sharingContext = standardContext();
    return app->sharingContext;
}

void SharingContext::setCurrent(std::shared_ptr<SharingContext> context)
{
    // A null context empties the slot, and the next current() builds a standard one.
    OstrelServices::current()->sharingContext = std::move(context);
}
