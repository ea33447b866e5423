#pragma once
// The file picker over the library or the editor: offers the app's document types, PSD files
// and images (services::DocumentPicker lists them), opens the chosen file and dismisses
// itself exactly once, whether a file was picked or the user cancelled.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/services/DocumentPicker.h"

namespace ui {
class ViewController;
}

// What the picker is shown on: the library of saved drawings or the editor.
class OstrelFilePickerHost {
public:
    virtual ~OstrelFilePickerHost() = default;
    virtual bool isEditor() const = 0;
    virtual void showWait() = 0;
    virtual void hideWait() = 0;
    // How far the opening of the chosen file has come, 0 to 1, while the wait is shown (the
    // editor's wait alert fills its bar; the library's shows none).
    virtual void showProgress(double) {}
    // Closes the library (and the picker with it).
    virtual void cancel() = 0;
    // The editor dismisses the picker it presented.
    virtual void dismissPresentedPicker() = 0;
};

class OstrelFilePickerViewController : public core::Object {
    OSTREL_CLASS(OstrelFilePickerViewController, core::Object)
public:
    // "com.velbrook.ostrel", "com.adobe.photoshop-image", "com.velbrook.brisko", "public.image".
    static std::vector<std::string> allowedTypes();
    // The extensions those types stand for on this platform.
    static std::vector<std::string> allowedExtensions();

    // Opens a file and calls back when done: the file manager's open of a package, a PSD
    // file or a picture; it may tell how far it has come through progress (main thread, 0 to
    // 1), which the host shows. lastFileUrl answers the drawing that is open.
    struct Opener {
        std::function<void(const std::filesystem::path&, std::function<void()> done, std::function<void(double)> progress)>
            loadItemAtURL;
        std::function<std::filesystem::path()> lastFileUrl;
    };

    static std::shared_ptr<OstrelFilePickerViewController> showFilePickerOn(const std::shared_ptr<OstrelFilePickerHost>& host,
                                                                            Opener opener);
    // The picker shown last (kept until the next one replaces it).
    static std::shared_ptr<OstrelFilePickerViewController> presentedController();
    // Presents the picker's screen (OstrelFilePickerScreen.h) over the library of saved
    // drawings or the editor's controller, opening through OstrelLibraryOperations::current():
    // on pads inside a navigation controller with its bar hidden, elsewhere the screen itself.
    static std::shared_ptr<OstrelFilePickerViewController> showFilePickerOnViewController(
        const std::shared_ptr<ui::ViewController>& presenter);
    // The same over the editor's controller, offering only files with these extensions and
    // handing the chosen one to the opener (the option bar's picture import).
    static std::shared_ptr<OstrelFilePickerViewController> showFilePickerOnViewController_extensions_opener(
        const std::shared_ptr<ui::ViewController>& presenter, std::vector<std::string> extensions, Opener opener);
    // The controller that was presented for the picker shown last (kept until the next one).
    static std::shared_ptr<ui::ViewController> presentedViewController();

    services::DocumentPicker& picker() { return picker_; }
    void documentPicker_didPickDocumentsAtURLs(const std::vector<std::filesystem::path>& urls);
    void documentPickerWasCancelled();
    void callDismissOperation();
    bool dismissed() const { return dismissOperationMade_; }

    OstrelFilePickerViewController(std::shared_ptr<OstrelFilePickerHost> host, Opener opener);

private:
    std::shared_ptr<OstrelFilePickerHost> presentedOn_;
    Opener opener_;
    services::DocumentPicker picker_;
    bool dismissOperationMade_ = false;
};
