/*
 * Holds the one focused text client, weakly, and forwards keyboard events to it, switching the
 * platform's text input on and off through the hooks.
 */
#include "platform/ui/TextInput.h"

namespace ui {

namespace {
std::weak_ptr<TextInputClient> g_focused;
TextInput::Hooks g_hooks;
bool g_active = false;
}  // namespace

std::shared_ptr<TextInputClient> TextInput::focused() { return g_focused.lock(); }

void TextInput::focus(const std::shared_ptr<TextInputClient>& client) {
    g_focused = client;
    // Moving focus between clients while input is on only swaps the pointer; start is not called
    // again.
    if (!g_active) {
        g_active = true;
        if (g_hooks.start) g_hooks.start();
    }
}

void TextInput::unfocus(const TextInputClient* client) {
    // A client that has already lost focus to another must not stop the new one's input.
    if (g_focused.lock().get() != client) return;
    g_focused.reset();
    if (g_active) {
        g_active = false;
        if (g_hooks.stop) g_hooks.stop();
    }
}

void TextInput::setHooks(Hooks hooks) { g_hooks = std::move(hooks); }
bool TextInput::isActive() { return g_active; }
bool TextInput::showsScreenKeyboard() { return g_hooks.screenKeyboard && g_hooks.screenKeyboard(); }

void TextInput::deliverText(const std::string& utf8) {
    if (auto c = focused()) c->insertText(utf8);
}
void TextInput::deliverComposition(const std::string& utf8) {
    if (auto c = focused()) c->setMarkedText(utf8);
}
void TextInput::deliverBackspace() {
    if (auto c = focused()) c->deleteBackward();
}
void TextInput::deliverReturn() {
    if (auto c = focused()) c->insertReturn();
}

}  // namespace ui
