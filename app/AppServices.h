#pragma once
// Where the app is wired: the services object of a run of ostrel (and of a test's harness),
// with the settings store and the engine wrapper over its user defaults, each passing the
// other's engine callbacks on, the file manager over the app's folders, and the help popup
// showing feedback. The screen on
// show hands its canvas over with showCanvas; the file manager then opens drawings into it.

#include <memory>

#include "services/OstrelServices.h"

namespace core {
class UserDefaults;
}
class OstrelView;

// The services over the given user defaults (the standard ones when null), not installed.
std::shared_ptr<OstrelServices> makeAppServices(std::unique_ptr<core::UserDefaults> defaults = nullptr);

// The canvas the window shows becomes the services' canvas, the one the file manager draws
// drawings into with the services' engine wrapper.
void showCanvas(OstrelServices& services, std::shared_ptr<OstrelView> canvas);
