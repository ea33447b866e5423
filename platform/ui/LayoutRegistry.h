#pragma once
// The layout registry: our stand-in for storyboards and interface files. A layout is a C++
// builder registered under the name the app uses ("Main", "OstrelDialogView", ...). Building
// it makes the objects through the "made from a layout" path: each object is constructed,
// then initWithCoder runs (instead of the programmatic set-up); when the builder is done and
// every outlet and action is connected, awakeFromNib runs on each object in the order they
// were made. Texts given through text() are localisation keys.
//
//   LayoutRegistry::registerLayout("OstrelDialogView", [](LayoutBuilder& b) {
//       auto panel = b.make<View>();
//       auto ok = b.make<Button>();
//       b.title(ok, "OK");                              // localised
//       panel->addSubview(ok);
//       b.outlet(b.owner(), "okButton", ok);            // through the owner's "setOkButton:"
//       b.action(ok, b.owner(), "buttonTapped:", ControlEventTouchUpInside);
//       b.attribute(panel, "cornerRadius", 12);         // key-value setting
//       b.topLevel(panel);
//   });
//   auto objects = LayoutRegistry::instantiateLayout_withOwner("OstrelDialogView", owner);
//
// Classes are made by name from the class table (registerClass), so a layout can name an
// app class that registered itself. Storyboards are layouts of controllers: a controller
// made with an identifier is looked up by storyboard and identifier.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace ui {

class LayoutBuilder;

// What initWithCoder receives: which layout is being built, for whom.
class Coder {
public:
    Coder(LayoutBuilder& b, std::string layout) : builder_(b), layout_(std::move(layout)) {}
    const std::string& layoutName() const { return layout_; }
    LayoutBuilder& builder() { return builder_; }
    core::ObjectRef owner() const;

private:
    LayoutBuilder& builder_;
    std::string layout_;
};

class LayoutBuilder {
public:
    LayoutBuilder(std::string layout, core::ObjectRef owner) : layout_(std::move(layout)), owner_(std::move(owner)) {}

    const std::string& layoutName() const { return layout_; }
    // The file's owner (may be null).
    const core::ObjectRef& owner() const { return owner_; }

    // Makes an object through the layout path.
    template <class T>
    std::shared_ptr<T> make() {
        auto o = core::make<T>();
        decoded(o);
        return o;
    }
    // By class name (an app class that registered itself); null and logged when unknown.
    core::ObjectRef makeNamed(const std::string& className);
    template <class T>
    std::shared_ptr<T> makeNamed(const std::string& className) {
        return std::dynamic_pointer_cast<T>(makeNamed(className));
    }

    // Outlets through key-value setting ("name" -> "setName:"); false when the target has no
    // such key (logged, as an interface file's unknown key would be).
    bool outlet(const core::ObjectRef& target, const std::string& name, const core::Value& value);
    void action(const std::shared_ptr<Control>& control, const core::ObjectRef& target, const std::string& selector,
                unsigned events);
    bool attribute(const core::ObjectRef& object, const std::string& key, const core::Value& value);
    // Localised texts.
    void text(const std::shared_ptr<View>& labelOrField, const std::string& key);
    void title(const std::shared_ptr<class Button>& button, const std::string& key, unsigned state = ControlStateNormal);
    static std::string localized(const std::string& key);

    void topLevel(const core::ObjectRef& o) { topLevel_.push_back(o); }
    const std::vector<core::ObjectRef>& topLevelObjects() const { return topLevel_; }

    // For the registry.
    void decoded(const core::ObjectRef& o);
    void awake();

private:
    std::string layout_;
    core::ObjectRef owner_;
    std::vector<core::ObjectRef> made_;
    std::vector<core::ObjectRef> topLevel_;
};

class LayoutRegistry {
public:
    using Builder = std::function<void(LayoutBuilder&)>;
    using ControllerBuilder = std::function<ViewControllerRef(LayoutBuilder&)>;
    using Factory = std::function<core::ObjectRef()>;

    static void registerLayout(const std::string& name, Builder builder);
    static bool hasLayout(const std::string& name);
    // The top-level objects in order; empty (and logged) when no layout has the name.
    static std::vector<core::ObjectRef> instantiateLayout_withOwner(const std::string& name, const core::ObjectRef& owner);

    // A storyboard's controllers by identifier; the initial one is the first registered
    // unless set.
    static void registerController(const std::string& storyboard, const std::string& identifier, ControllerBuilder builder);
    static void setInitialController(const std::string& storyboard, const std::string& identifier);
    static ViewControllerRef instantiateInitialViewController(const std::string& storyboard);
    // Every registered controller as (storyboard, identifier), in registration order.
    static std::vector<std::pair<std::string, std::string>> registeredControllers();
    static ViewControllerRef instantiateViewControllerWithIdentifier(const std::string& storyboard, const std::string& identifier);

    // The class table layouts make objects from, by name.
    static void registerClass(const std::string& name, Factory factory);
    template <class T>
    static void registerClass() {
        registerClass(T::staticClassInfo().name, [] { return std::static_pointer_cast<core::Object>(core::make<T>()); });
    }
    static core::ObjectRef makeObjectOfClass(const std::string& name);

    // Forgets what tests registered (the platform classes stay).
    static void resetForTesting();
};

}  // namespace ui
