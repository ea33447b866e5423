/*
 * Routes the main GL context's calls to whichever backend was installed last, answering false or 0
 * when there is none.
 */
#include "platform/ui/Backend.h"

#include "platform/ui/Snapshot.h"

namespace ui {

namespace {
Backend* g_current = nullptr;
}

Backend::~Backend() {
    // A backend that another has since replaced must leave its successor's pointer and snapshot
    // renderer alone.
    if (g_current == this) {
        g_current = nullptr;
        snapshotRenderer() = nullptr;
    }
}

Backend* Backend::current() { return g_current; }

void Backend::install() { g_current = this; }

GLContext& GLContext::mainContext() {
    static GLContext c;
    return c;
}

bool GLContext::makeCurrent() {
    Backend* b = Backend::current();
    return b && b->makeGLCurrent();
}

int GLContext::apiVersion() const {
    Backend* b = Backend::current();
    return b ? b->glVersion() : 0;
}

SnapshotRenderer& snapshotRenderer() {
    static SnapshotRenderer r;
    return r;
}

}  // namespace ui
