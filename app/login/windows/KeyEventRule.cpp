/*
 * Decides from an event's type, key and held modifiers whether it may pass.
 */
#include "KeyEventRule.h"

#include <QInputEvent>
#include <QKeyEvent>

bool KeyEventRule::handleEvent(const QEvent& event) {
    if (event.type() == QEvent::KeyPress && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Space)
        return false;
    // Events that are no input, such as paint events, carry no modifiers and pass.
    const auto* input = dynamic_cast<const QInputEvent*>(&event);
    if (!input)
        return true;
    const Qt::KeyboardModifiers modifiers = input->modifiers();
    return !modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::GroupSwitchModifier);
}
