/*
 * Passes keys, input methods, drops and mouse releases to QLineEdit through withoutTextChange(),
 * which blocks the field's signals during the edit and then works out the cursor and selection
 * signals by comparing before with after. Blocked signals are lost, not queued, so another handler
 * that edits text needs the same wrapper.
 */
#include "NVSecureTextField.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

NVSecureTextField::NVSecureTextField(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void NVSecureTextField::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void NVSecureTextField::withoutTextChange(const std::function<void()>& edit) {
    const int cursor = cursorPosition();
    const int selectionFrom = selectionStart();
    const int selected = selectionLength();
    {
        // The inner block ends the blocking before the emits below, which would otherwise be
        // swallowed too.
        const QSignalBlocker silent(this);
        edit();
    }
    if (cursorPosition() != cursor)
        emit cursorPositionChanged(cursor, cursorPosition());
    // Typing over three characters selected from 2 moves selectionStart() from 2 to -1, so the
    // change is announced.
    if (selectionStart() != selectionFrom || selectionLength() != selected)
        emit selectionChanged();
}

// Return and Enter change no text; the line edit gives their signals itself.
void NVSecureTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    withoutTextChange([this, event] { QLineEdit::keyPressEvent(event); });
}

void NVSecureTextField::inputMethodEvent(QInputMethodEvent* event) {
    withoutTextChange([this, event] { QLineEdit::inputMethodEvent(event); });
}

void NVSecureTextField::dropEvent(QDropEvent* event) {
    withoutTextChange([this, event] { QLineEdit::dropEvent(event); });
}

void NVSecureTextField::mouseReleaseEvent(QMouseEvent* event) {
    withoutTextChange([this, event] { QLineEdit::mouseReleaseEvent(event); });
}
