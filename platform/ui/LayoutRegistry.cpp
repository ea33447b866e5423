/*
 * Holds one process-wide set of tables, for layout builders, storyboard controllers and class
 * factories, and makes objects from them. Instantiating copies the builder out under the lock,
 * releases the lock, and runs the copy against a fresh LayoutBuilder. As the builder makes
 * objects, decoded() records each one and runs its initWithCoder; once the builder has returned,
 * awake() goes through that record in the same order. The order matters, because awakeFromNib may
 * count on outlets and actions that are connected only while the builder runs.
 */
#include "platform/ui/LayoutRegistry.h"

#include <mutex>

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"

namespace ui {

namespace {

// The map finds a controller by identifier but sorts its keys, so order keeps the sequence of
// first registration separately.
struct Storyboard {
    std::vector<std::string> order;
    std::map<std::string, LayoutRegistry::ControllerBuilder> controllers;
    std::string initial;
};

struct Registry {
    std::map<std::string, LayoutRegistry::Builder> layouts;
    std::map<std::string, Storyboard> storyboards;
    std::map<std::string, LayoutRegistry::Factory> classes;
};

void registerPlatformClasses(Registry& r) {
    // The pointer argument only carries the type T for deduction; it is null and is not
    // dereferenced.
    auto add = [&]<class T>(T*) {
        r.classes[T::staticClassInfo().name] = [] { return std::static_pointer_cast<core::Object>(core::make<T>()); };
    };
    add((View*)nullptr);
    add((Control*)nullptr);
    add((Label*)nullptr);
    add((Button*)nullptr);
    add((ImageView*)nullptr);
    add((Slider*)nullptr);
    add((Switch*)nullptr);
    add((PageControl*)nullptr);
    add((ScrollView*)nullptr);
    add((CollectionView*)nullptr);
    add((CollectionViewCell*)nullptr);
    add((CollectionViewFlowLayout*)nullptr);
    add((ViewController*)nullptr);
    add((NavigationController*)nullptr);
}

Registry& registry() {
    // Built on first use, so a static initialiser in another source file can register before this
    // one has been initialised. The platform classes go into the local x, since calling registry()
    // from here would re-enter its own initialisation. Callers hold lock() while they touch the
    // tables.
    static Registry r = [] {
        Registry x;
        registerPlatformClasses(x);
        return x;
    }();
    return r;
}

// Layouts are built on the main thread; the lock only guards registration from elsewhere.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

}  // namespace

// Defined here because LayoutBuilder is only declared at the point where the header defines Coder.
core::ObjectRef Coder::owner() const { return builder_.owner(); }

// --- builder

void LayoutBuilder::decoded(const core::ObjectRef& o) {
    if (!o) return;
    // Recorded before initWithCoder, so objects made through the coder's builder during that call
    // come later in the awake order. An object that is neither a View nor a ViewController is
    // recorded too but gets neither call.
    made_.push_back(o);
    Coder coder(*this, layout_);
    if (auto v = std::dynamic_pointer_cast<View>(o))
        v->initWithCoder(coder);
    else if (auto c = std::dynamic_pointer_cast<ViewController>(o))
        c->initWithCoder(coder);
}

void LayoutBuilder::awake() {
    // Walks a copy, as awakeFromNib may make more objects through this builder and grow made_,
    // which would invalidate the iteration. Objects added that way are not awakened by this loop.
    for (const auto& o : std::vector(made_)) {
        if (auto v = std::dynamic_pointer_cast<View>(o))
            v->awakeFromNib();
        else if (auto c = std::dynamic_pointer_cast<ViewController>(o))
            c->awakeFromNib();
    }
}

core::ObjectRef LayoutBuilder::makeNamed(const std::string& className) {
    auto o = LayoutRegistry::makeObjectOfClass(className);
    if (!o) {
        core::logTagged("LAYOUT", "%s: unknown class %s", layout_.c_str(), className.c_str());
        return nullptr;
    }
    decoded(o);
    return o;
}

bool LayoutBuilder::outlet(const core::ObjectRef& target, const std::string& name, const core::Value& value) {
    // A null target fails without a log line; only a missing key is logged.
    if (!target) return false;
    if (target->setValueForKey(name, value)) return true;
    core::logTagged("LAYOUT", "%s: %s has no outlet %s", layout_.c_str(), target->className().c_str(), name.c_str());
    return false;
}

void LayoutBuilder::action(const std::shared_ptr<Control>& control, const core::ObjectRef& target, const std::string& selector,
                           unsigned events) {
    // An unknown selector is logged but still connected. Without a control there is nothing to
    // connect.
    if (!control) return;
    if (target && !target->respondsToSelector(selector))
        core::logTagged("LAYOUT", "%s: %s does not respond to %s", layout_.c_str(), target->className().c_str(),
                        selector.c_str());
    control->addTarget_action_forControlEvents(target, selector, events);
}

bool LayoutBuilder::attribute(const core::ObjectRef& object, const std::string& key, const core::Value& value) {
    if (!object) return false;
    // Unlike outlet(), a rejected key is not logged; the result is the only sign.
    return object->setValueForKey(key, value);
}

std::string LayoutBuilder::localized(const std::string& key) { return core::localizedString(key); }

void LayoutBuilder::text(const std::shared_ptr<View>& v, const std::string& key) {
    // Labels are set directly and other views through their "text" key. The string is looked up
    // once, while the layout is being built.
    if (auto l = std::dynamic_pointer_cast<Label>(v)) {
        l->setText(localized(key));
        return;
    }
    if (v && !v->setValueForKey("text", core::Value(localized(key))))
        core::logTagged("LAYOUT", "%s: %s takes no text", layout_.c_str(), v->className().c_str());
}

void LayoutBuilder::title(const std::shared_ptr<Button>& button, const std::string& key, unsigned state) {
    if (button) button->setTitle_forState(localized(key), state);
}

// --- registry

void LayoutRegistry::registerLayout(const std::string& name, Builder builder) {
    std::lock_guard g(lock());
    // Registering a name again replaces its builder.
    registry().layouts[name] = std::move(builder);
}

bool LayoutRegistry::hasLayout(const std::string& name) {
    std::lock_guard g(lock());
    return registry().layouts.count(name) != 0;
}

std::vector<core::ObjectRef> LayoutRegistry::instantiateLayout_withOwner(const std::string& name, const core::ObjectRef& owner) {
    Builder builder;
    {
        std::lock_guard g(lock());
        auto it = registry().layouts.find(name);
        // A copy, so the builder runs without the lock and may register or instantiate layouts
        // itself. It also stays valid if the entry is replaced meanwhile.
        if (it != registry().layouts.end()) builder = it->second;
    }
    if (!builder) {
        core::logTagged("LAYOUT", "no layout named \"%s\"", name.c_str());
        return {};
    }
    LayoutBuilder b(name, owner);
    builder(b);
    b.awake();
    // Only objects passed to topLevel() are returned. The builder's other references end with b,
    // so an object that nothing else holds is released here.
    return b.topLevelObjects();
}

void LayoutRegistry::registerController(const std::string& storyboard, const std::string& identifier,
                                        ControllerBuilder builder) {
    std::lock_guard g(lock());
    Storyboard& s = registry().storyboards[storyboard];
    // Registering A, B and then A again keeps the order A, B and replaces A's builder.
    if (!s.controllers.count(identifier)) s.order.push_back(identifier);
    s.controllers[identifier] = std::move(builder);
    if (s.initial.empty()) s.initial = identifier;
}

std::vector<std::pair<std::string, std::string>> LayoutRegistry::registeredControllers() {
    std::lock_guard g(lock());
    std::vector<std::pair<std::string, std::string>> out;
    // Storyboards come out sorted by name; within each one, identifiers keep their registration
    // order.
    for (const auto& [name, board] : registry().storyboards)
        for (const auto& id : board.order) out.emplace_back(name, id);
    return out;
}

void LayoutRegistry::setInitialController(const std::string& storyboard, const std::string& identifier) {
    std::lock_guard g(lock());
    // Creates the storyboard entry if needed, so this may come before its controllers are
    // registered. The identifier is not checked here; an unknown one shows up on instantiation.
    // Later registrations leave a non-empty choice alone.
    registry().storyboards[storyboard].initial = identifier;
}

ViewControllerRef LayoutRegistry::instantiateInitialViewController(const std::string& storyboard) {
    std::string initial;
    {
        std::lock_guard g(lock());
        auto it = registry().storyboards.find(storyboard);
        if (it != registry().storyboards.end()) initial = it->second.initial;
    }
    if (initial.empty()) {
        core::logTagged("LAYOUT", "no storyboard named \"%s\"", storyboard.c_str());
        return nullptr;
    }
    return instantiateViewControllerWithIdentifier(storyboard, initial);
}

ViewControllerRef LayoutRegistry::instantiateViewControllerWithIdentifier(const std::string& storyboard,
                                                                         const std::string& identifier) {
    ControllerBuilder builder;
    {
        std::lock_guard g(lock());
        auto it = registry().storyboards.find(storyboard);
        if (it != registry().storyboards.end()) {
            auto c = it->second.controllers.find(identifier);
            if (c != it->second.controllers.end()) builder = c->second;
        }
    }
    if (!builder) {
        core::logTagged("LAYOUT", "storyboard \"%s\" has no controller \"%s\"", storyboard.c_str(), identifier.c_str());
        return nullptr;
    }
    // Controllers have no owner. The combined name, such as "Main/login", is what the coder and
    // the log lines see.
    LayoutBuilder b(storyboard + "/" + identifier, nullptr);
    ViewControllerRef vc = builder(b);
    if (vc) {
        // Set before awake(), so awakeFromNib can already read the storyboard's name.
        vc->setStoryboardName(storyboard);
        b.topLevel(vc);
    }
    b.awake();
    return vc;
}

void LayoutRegistry::registerClass(const std::string& name, Factory factory) {
    std::lock_guard g(lock());
    registry().classes[name] = std::move(factory);
}

core::ObjectRef LayoutRegistry::makeObjectOfClass(const std::string& name) {
    Factory f;
    {
        std::lock_guard g(lock());
        auto it = registry().classes.find(name);
        if (it != registry().classes.end()) f = it->second;
    }
    // The factory runs outside the lock. An unknown name gives null without a log line;
    // makeNamed() does the logging.
    return f ? f() : nullptr;
}

void LayoutRegistry::resetForTesting() {
    std::lock_guard g(lock());
    registry().layouts.clear();
    registry().storyboards.clear();
    // Clears app classes as well as test ones; just the platform set is put back, so others must
    // register again.
    registry().classes.clear();
    registerPlatformClasses(registry());
}

}  // namespace ui
