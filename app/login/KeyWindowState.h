#pragma once

#include "KeyChoice.h"

// What the key windows of an Orka login show: which window runs modally (the key choice, or the
// key entry of an account whose private key is set), the selected option, which controls are
// enabled and which texts are grey. The key fields' texts stay in the windows; fieldsCleared
// grows each time they are to be emptied.
struct KeyWindowState {
    enum class Window { None, KeyChoice, KeyEntry };

    Window window = Window::None;
    KeyChoice::Option selected = KeyChoice::Option::Default;
    bool defaultEnabled = true;
    bool customEnabled = true;
    bool fieldsEnabled = false;
    // The default key's text, and the three texts of the private key.
    bool defaultTextGrey = false;
    bool privateTextsGrey = false;
    int fieldsCleared = 0;
};
