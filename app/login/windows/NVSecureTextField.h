#pragma once

#include <QLineEdit>

#include <functional>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

// A key field of the key windows: its text is never shown, and it offers no context menu, so the
// key cannot leave it by copying through a menu. Nor does it tell anyone of the user's edits:
// its text-change signals (textChanged, textEdited) stay silent while the user types, pastes or
// drops, so the key reaches no listener before the window's OK. Its other signals (the cursor,
// the selection, Return and the end of editing) are given as a line edit gives them; a change
// the program makes (setText, clear) is the program's own and is announced as usual.
class NVSecureTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NVSecureTextField(QWidget* parent = nullptr);

    QString actualValue() const { return mActualValue; }
    void setActualValue(const QString& value) { mActualValue = value; }

protected:
    // A context-menu event sent by other means than the mouse finds no menu either.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The middle button pastes the selection on X11.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Runs the line edit's handling of a user's edit with the field's signals held back, then
    // gives the cursor and selection signals the edit would have given.
    void withoutTextChange(const std::function<void()>& edit);

    QString mActualValue;
};
