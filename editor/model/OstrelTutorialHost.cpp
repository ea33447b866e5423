/*
 * Keeps two process-wide functions, the tutorial's loader and its restart, in function-local
 * statics created at first use.
 */
#include "editor/model/OstrelTutorialHost.h"

namespace {
OstrelTutorialLoading& installed() {
    static OstrelTutorialLoading loading;
    return loading;
}
}  // namespace

void installTutorialLoading(OstrelTutorialLoading loading) { installed() = std::move(loading); }

const OstrelTutorialLoading& tutorialLoading() { return installed(); }

namespace {
std::function<void()>& restarter() {
    static std::function<void()> r;
    return r;
}
}  // namespace

void setTutorialRestart(std::function<void()> restart) { restarter() = std::move(restart); }

void restartCurrentTutorial() {
    // Calls a copy, so the restart may replace or clear the stored function while it runs.
    if (auto r = restarter()) r();
}
