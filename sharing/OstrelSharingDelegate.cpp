#include "sharing/OstrelSharingDelegate.h"

#include "services/OstrelServices.h"

std::shared_ptr<OstrelSharingDelegate> OstrelSharingDelegate::sharedInstance() {
    return OstrelServices::current()->sharing;
}

void OstrelSharingDelegate::setSharedInstance(std::shared_ptr<OstrelSharingDelegate> delegate) {
    OstrelServices::current()->sharing = std::move(delegate);
}

std::shared_ptr<services::PhotoLibrary> OstrelSharingDelegate::photoLibrary() {
    return OstrelServices::current()->photoLibrary();
}
