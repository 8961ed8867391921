#include "NVKeyHandlingWindow.h"

#include <QApplication>

NVKeyHandlingWindow::NVKeyHandlingWindow(QWidget* parent) : QDialog(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // Key and mouse events go straight to the widget under them; only the application sees
    // them all before it.
    qApp->installEventFilter(this);
}

NVKeyHandlingWindow::~NVKeyHandlingWindow() {
    qApp->removeEventFilter(this);
}

bool NVKeyHandlingWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool mine = widget && (widget == this || isAncestorOf(widget));
    if (!mine || !mDelegate)
        return QDialog::eventFilter(watched, event);
    return !mDelegate(*event);
}
