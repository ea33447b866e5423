/*
 * Builds the services object and its parts in dependency order, then ties in the canvas once a
 * screen has one. The settings store and the engine wrapper share the services' user defaults and
 * engine, so both are made after the defaults are set, and the file manager's environment is taken
 * from the services once both are in place. showCanvas comes last, because it points the finished
 * file manager at the canvas.
 */
#include "app/AppServices.h"

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "documents/OstrelFileManager.h"
#include "platform/core/UserDefaults.h"
#include "tutorial/BriskoHelpPopup.h"
#include "tutorial/OstrelTutorialEditorHelp.h"
#include "tutorial/TutorialController.h"

std::shared_ptr<OstrelServices> makeAppServices(std::unique_ptr<core::UserDefaults> defaults) {
    auto services = std::make_shared<OstrelServices>();
    if (defaults) services->setDefaults(std::move(defaults));
    auto store = core::make<OstrelUserDefaults>(services->defaults(), services->engine());
    auto wrapper = core::make<BriskoEngineWrapper>(services->defaults(), services->engine());
    wrapper->setSettingsStore(store);
    store->setEngineWrapper(wrapper);
    services->settingsStore = store;
    services->engineWrapper = wrapper;

    auto env = OstrelFileManager::Environment::forServices(*services);
    services->fileManager = core::make<OstrelFileManager>(std::move(env));
    // Feedback is shown on screen by the help popup.
    services->setFeedback(std::make_shared<BriskoHelpPopupFeedbackPresenter>());
    // The editor's onboarding pages and help tips.
    OstrelEditorHelp::install(std::make_shared<OstrelTutorialEditorHelp>());
    installTutorial();
    return services;
}

void showCanvas(OstrelServices& services, std::shared_ptr<OstrelView> canvas) {
    services.canvas = std::move(canvas);
    if (!services.canvas || !services.fileManager) return;
    OstrelFileManager::Hosts hosts = services.fileManager->hosts();
    // Held weakly, so the file manager's hosts do not keep a canvas or wrapper alive; once it is
    // gone they return null.
    std::weak_ptr<OstrelView> view = services.canvas;
    std::weak_ptr<BriskoEngineWrapper> wrapper = services.engineWrapper;
    hosts.canvas = [view] { return view.lock(); };
    hosts.engineWrapper = [wrapper] { return wrapper.lock(); };
    services.fileManager->setHosts(hosts);
}
