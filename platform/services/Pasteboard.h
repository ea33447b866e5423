#pragma once
// The general pasteboard: one image and one text, in-process; the user's copies are also
// offered to the system clipboard when one is installed (the app installs the X11 clipboard;
// headless tests keep the in-process board alone). Setting a value replaces what was there; every change raises
// the change count and posts kPasteboardChangedNotification (object: the board).
//
// The system clipboard is read when the app asks (refreshFromSystem, at each activation of
// the window): a picture copied in another program then becomes the board's image.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"

namespace services {

inline constexpr const char* kPasteboardChangedNotification = "UIPasteboardChangedNotification";

// The desktop's clipboard as the pasteboard uses it.
class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;
    // Offers the PNG as the clipboard's picture; whether the clipboard took it.
    virtual bool writeImagePNG(const std::vector<uint8_t>& png) = 0;
    // The clipboard's picture as encoded bytes (PNG or JPEG), or nothing.
    virtual std::optional<std::vector<uint8_t>> readImage() = 0;
    virtual bool writeText(const std::string& text) = 0;
    virtual std::optional<std::string> readText() = 0;
};

// The X11 clipboard (the CLIPBOARD selection) through xclip; unusable without a display or
// without xclip (available() says so).
class XClipboard : public SystemClipboard {
public:
    static bool available();
    bool writeImagePNG(const std::vector<uint8_t>& png) override;
    std::optional<std::vector<uint8_t>> readImage() override;
    bool writeText(const std::string& text) override;
    std::optional<std::string> readText() override;
};

class Pasteboard : public core::Object {
    OSTREL_CLASS(Pasteboard, core::Object)
public:
    static Pasteboard& general();

    gfx::ImageRef image() const { return image_; }
    // In this process only (the drawing left there by a save, the cutter's selection).
    void setImage(gfx::ImageRef image);  // null clears
    // The user's copy: also offered to the system clipboard, for other programs.
    void copyImage(gfx::ImageRef image);
    bool hasImages() const { return image_ != nullptr; }
    std::optional<std::string> string() const { return string_; }
    void setString(std::optional<std::string> text);
    bool hasStrings() const { return string_.has_value(); }
    int64_t changeCount() const { return changeCount_; }

    void setSystemClipboard(std::shared_ptr<SystemClipboard> clipboard) { system_ = std::move(clipboard); }
    const std::shared_ptr<SystemClipboard>& systemClipboard() const { return system_; }
    // Takes the system clipboard's picture when it differs from what this board last wrote
    // or read; whether the board changed.
    bool refreshFromSystem();

private:
    void changed();
    gfx::ImageRef image_;
    std::optional<std::string> string_;
    int64_t changeCount_ = 0;
    std::shared_ptr<SystemClipboard> system_;
    std::vector<uint8_t> lastSystemImage_;
};

}  // namespace services
