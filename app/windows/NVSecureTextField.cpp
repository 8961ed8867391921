/*
 * Echoes typed characters as a mask and gives the line edit no context menu.
 */
#include "NVSecureTextField.h"

#include <QContextMenuEvent>

NVSecureTextField::NVSecureTextField(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void NVSecureTextField::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
