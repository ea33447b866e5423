#pragma once
// The photo sources offered to the option bar and the one-shot hand-over of the chosen
// photo. On this platform the camera is never there; the photo library is the folder photo
// library (services::PhotoLibrary).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"

// Source types of the platform's image picker.
enum class VOImagePickerSourceType : int64_t { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kVOImagePickerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kVOImagePickerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kVOImagePickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kVOImagePickerImageMedia = "public.image";

// An image in the picker's info dictionary.
class VOPickedImage : public core::Object {
    OSTREL_CLASS(VOPickedImage, core::Object)
public:
    explicit VOPickedImage(gfx::codec::RgbaBuffer image) : image(std::move(image)) {}
    gfx::codec::RgbaBuffer image;
};

class VOImagePickerMaster;
class VOImagePickerMasterDelegate {
public:
    virtual ~VOImagePickerMasterDelegate() = default;
    virtual void imagePickerMaster_gotPhoto(VOImagePickerMaster& master, const gfx::codec::RgbaBuffer& photo) = 0;
    virtual void imagePickerMasterFailedToGetPhoto(VOImagePickerMaster& master) = 0;
};

class VOImagePickerMaster : public core::Object {
    OSTREL_CLASS(VOImagePickerMaster, core::Object)
public:
    // What the device offers; the defaults ask the platform services.
    struct Availability {
        std::function<bool()> camera;
        std::function<bool()> photoLibrary;
        std::function<bool()> savedPhotosAlbum;
    };
    explicit VOImagePickerMaster(Availability availability = {});

    // Rebuilds sourcesWithTitles: localised title -> source type.
    void getAvailablePictureSources();
    const std::map<std::string, int64_t>& sourcesWithTitles() const { return sourcesWithTitles_; }

    // Shows the picker for the source (through the presenter, which the option bar sets).
    void getPhotoWithSourceType(int64_t sourceType);
    std::function<void(int64_t sourceType)> presentPicker;
    // Dismisses the picker, then runs the block.
    std::function<void(std::function<void()> completion)> dismissPicker;

    void imagePickerController_didFinishPickingMediaWithInfo(const core::Dictionary& info);
    void imagePickerControllerDidCancel();

    bool didSelectImage() const { return didSelectImage_; }
    std::weak_ptr<VOImagePickerMasterDelegate> delegate;
    std::shared_ptr<core::Object> activeViewController;

private:
    void dismiss(std::function<void()> then);
    Availability availability_;
    std::map<std::string, int64_t> sourcesWithTitles_;
    bool didSelectImage_ = false;
    bool failed_ = false;
};
