#pragma once
// What the documents use of the sharing services: the sharing delegate's photo library and
// its export of a "Photoshop" activity's file. The sharing screens provide the delegate and
// install it in the services object at start-up (OstrelServices::sharing); until then
// sharedInstance() answers null.

#include <memory>

#include "documents/export/OstrelPSDActivity.h"
#include "platform/core/Object.h"
#include "platform/services/PhotoLibrary.h"

class OstrelSharingDelegate : public core::Object, public OstrelPSDActivityDelegate {
    OSTREL_CLASS(OstrelSharingDelegate, core::Object)
public:
    // The installed delegate, or null before one is installed.
    static std::shared_ptr<OstrelSharingDelegate> sharedInstance();
    static void setSharedInstance(std::shared_ptr<OstrelSharingDelegate> delegate);

    // The library the file manager saves drawings into (the album "Ostrel 2"): the services
    // object's photo library.
    virtual std::shared_ptr<services::PhotoLibrary> photoLibrary();
    // shareFileAtURL_type (OstrelPSDActivityDelegate): exports the file when it exists, does
    // nothing when it is missing.
};
