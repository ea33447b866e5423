/*
 * Keeps sign-in values in the context's keychain under keychainService(), and reports the end of a
 * sign-in through one of two stored blocks, clearing both.
 */
#include "sharing/BriskoSharing.h"

#include "platform/core/Localization.h"

BriskoSharing::BriskoSharing(SharingContextRef context) : context_(std::move(context)) {}

void BriskoSharing::authentWithSuccess_failure(SuccessBlock, FailureBlock) {}

std::optional<std::string> BriskoSharing::getAuthValueForKey(const std::string& key) const
{
    // Without a context or keychain, reads find no value and writes and removals do nothing.
    if (!context_ || !context_->keychain)
        return std::nullopt;
    return context_->keychain->password(keychainService(), key);
}

void BriskoSharing::setAuthValue_forKey(const std::string& value, const std::string& key)
{
    // A refused write is not reported: the next start asks for a new sign-in.
    if (context_ && context_->keychain)
        context_->keychain->setPassword(keychainService(), key, value);
}

void BriskoSharing::removeAuthValueForKey(const std::string& key)
{
    if (context_ && context_->keychain)
        context_->keychain->removePassword(keychainService(), key);
}

void BriskoSharing::warnOfAuthentSuccess()
{
    // Both blocks are cleared before the call, so a second report does nothing and blocks set
    // during the call are kept.
    auto success = std::move(authentSuccessBlock_);
    authentSuccessBlock_ = nullptr;
    authentFailureBlock_ = nullptr;
    if (success)
        success();
}

void BriskoSharing::warnOfAuthentFailureWithError(SharingErrorOpt error)
{
    // Taken out first, as in warnOfAuthentSuccess.
    auto failure = std::move(authentFailureBlock_);
    authentSuccessBlock_ = nullptr;
    authentFailureBlock_ = nullptr;
    if (failure)
        failure(std::move(error));
}
