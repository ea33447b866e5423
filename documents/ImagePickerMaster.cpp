/*
 * Lists the photo sources on offer and passes one picked photo to the delegate. The presenter
 * supplies presentPicker and dismissPicker; the picker's answer comes back through the two
 * imagePickerController methods. A picked photo is taken out of the info dictionary first, then
 * the picker is dismissed, and only the dismissal's completion calls the delegate.
 */
#include "documents/ImagePickerMaster.h"

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/services/PhotoLibrary.h"
#include "services/OstrelServices.h"

VOImagePickerMaster::VOImagePickerMaster(Availability availability) : availability_(std::move(availability)) {
    // Empty predicates are filled in before getAvailablePictureSources calls them, since calling
    // an empty std::function throws.
    if (!availability_.camera) availability_.camera = [] { return services::cameraAvailable(); };
    if (!availability_.photoLibrary)
        availability_.photoLibrary = [] { return OstrelServices::current()->photoLibrary()->isAvailable(); };
    if (!availability_.savedPhotosAlbum) availability_.savedPhotosAlbum = [] { return false; };
    getAvailablePictureSources();
}

void VOImagePickerMaster::getAvailablePictureSources() {
    sourcesWithTitles_.clear();
    if (availability_.camera())
        sourcesWithTitles_[core::localizedString("Take Picture")] = int64_t(VOImagePickerSourceType::Camera);
    // The saved photos album is only a substitute: it is asked for and listed when the library is
    // not available.
    if (availability_.photoLibrary())
        sourcesWithTitles_[core::localizedString("Pick from library")] = int64_t(VOImagePickerSourceType::PhotoLibrary);
    else if (availability_.savedPhotosAlbum())
        sourcesWithTitles_[core::localizedString("Pick from photo album")] =
            int64_t(VOImagePickerSourceType::SavedPhotosAlbum);
}

void VOImagePickerMaster::getPhotoWithSourceType(int64_t sourceType) {
    if (presentPicker) presentPicker(sourceType);
}

void VOImagePickerMaster::dismiss(std::function<void()> then) {
    // Cancelling passes an empty function here, so dismissPicker has to test its completion before
    // calling it.
    if (dismissPicker) dismissPicker(std::move(then));
    else if (then) then();
}

void VOImagePickerMaster::imagePickerController_didFinishPickingMediaWithInfo(const core::Dictionary& info) {
    if (didSelectImage_ || failed_) return;
    // Set before the dismissal starts, so a second answer arriving meanwhile is dropped. Success
    // clears it again for the next photo, as does media that is not an image, which leaves the
    // picker up.
    didSelectImage_ = true;
    auto media = info.find(kVOImagePickerMediaType);
    if (media == info.end() || !media->second.isString() || media->second.stringValue() != kVOImagePickerImageMedia) {
        didSelectImage_ = false;
        return;
    }
    core::log("info = %zu entries", info.size());
    std::shared_ptr<VOPickedImage> photo;
    if (auto e = info.find(kVOImagePickerEditedImage); e != info.end()) photo = e->second.objectAs<VOPickedImage>();
    // The original serves only when the info holds no usable edited image.
    if (!photo)
        if (auto o = info.find(kVOImagePickerOriginalImage); o != info.end()) photo = o->second.objectAs<VOPickedImage>();
    // The completion holds this object weakly but the photo strongly: a master gone by then is not
    // called, and the pixels last until the hand-over.
    std::weak_ptr<VOImagePickerMaster> weak = std::static_pointer_cast<VOImagePickerMaster>(self());
    dismiss([weak, photo] {
        auto self = weak.lock();
        if (!self) return;
        auto d = self->delegate.lock();
        if (photo && !photo->image.empty()) {
            if (d) d->imagePickerMaster_gotPhoto(*self, photo->image);
            self->didSelectImage_ = false;
        } else {
            self->failed_ = true;  // this master takes no further photo
            if (d) d->imagePickerMasterFailedToGetPhoto(*self);
        }
    });
}

void VOImagePickerMaster::imagePickerControllerDidCancel() { dismiss({}); }
