#pragma once
// Keyboard text for the editing views. The view that edits (a text field or text view that
// became first responder) registers itself as the focused input; the backend hands it typed
// text, composition (IME marked) text, backspace and return. Starting and stopping the
// platform's text input (SDL's, with its IME window) goes through hooks the backend sets.

#include <functional>
#include <memory>
#include <string>

namespace ui {

class TextInputClient {
public:
    virtual ~TextInputClient() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    // Composition in progress (shown, not yet part of the text); empty ends it.
    virtual void setMarkedText(const std::string& utf8) = 0;
    virtual void unmarkText() = 0;
    // Return: true when the client handled it (a field ends editing).
    virtual bool insertReturn() = 0;
};

class TextInput {
public:
    static std::shared_ptr<TextInputClient> focused();
    static void focus(const std::shared_ptr<TextInputClient>& client);
    static void unfocus(const TextInputClient* client);

    struct Hooks {
        std::function<void()> start;
        std::function<void()> stop;
        // Whether typing brings up a keyboard drawn over the screen (a touch screen's); none
        // when unset, as on a desktop with its own keyboard.
        std::function<bool()> screenKeyboard;
    };
    static void setHooks(Hooks hooks);
    // Whether the platform's text input is on (for tests and the backend).
    static bool isActive();
    // Whether editing text covers part of the screen with a keyboard (views move out of its way).
    static bool showsScreenKeyboard();

    // What the backend calls; nothing happens without a focused client.
    static void deliverText(const std::string& utf8);
    static void deliverComposition(const std::string& utf8);
    static void deliverBackspace();
    static void deliverReturn();
};

}  // namespace ui
