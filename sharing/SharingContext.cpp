#include "sharing/SharingContext.h"

#include <map>

#include "platform/ui/Application.h"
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

std::shared_ptr<SharingContext>& currentSlot()
{
    static std::shared_ptr<SharingContext> context;
    return context;
}

}  // namespace

std::string SharingContext::setting(const std::string& key) const
{
    if (defaults) {
        std::string value = defaults->stringForKey(key);
        if (!value.empty())
            return value;
    }
    auto it = builtInSettings().find(key);
    return it == builtInSettings().end() ? "" : it->second;
}

std::shared_ptr<SharingContext> SharingContext::standardContext()
{
    auto c = std::make_shared<SharingContext>();
    c->keychain = services::makeSystemKeychain();
    c->http = services::makeHttpClient();
    c->defaults = &core::UserDefaults::standard();
    c->webSignIn = &services::WebSignIn::shared();
    c->presentPage = [](const ui::ViewControllerRef& page) {
        auto window = ui::Application::sharedApplication().keyWindow();
        if (window && window->rootViewController())
            window->rootViewController()->presentViewController_animated_completion(page, true, nullptr);
    };
    c->dismissPage = [](const ui::ViewControllerRef& page) {
        if (page && page->presentingViewController())
            page->presentingViewController()->dismissViewControllerAnimated_completion(true, nullptr);
    };
    return c;
}

std::shared_ptr<SharingContext> SharingContext::current()
{
    auto& slot = currentSlot();
    if (!slot)
        slot = standardContext();
    return slot;
}

void SharingContext::setCurrent(std::shared_ptr<SharingContext> context)
{
    currentSlot() = std::move(context);
}
