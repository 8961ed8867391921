#include "OwnedWindow.h"

#include <QWidget>
#include <QWindow>

// The manager keeps only dialogs above the window they are transient for; the owner needs its
// native window so that the window can name it.
void OwnedWindow::keepAbove(QWidget* window, QWidget* owner) {
    if (window->windowType() != Qt::Dialog)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    window->winId();
    owner->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
}
