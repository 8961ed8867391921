#pragma once

#include <QLineEdit>

// A key field of the key windows: its text is never shown, and it offers no context menu, so the
// key cannot leave it by copying through a menu.
class NVSecureTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NVSecureTextField(QWidget* parent = nullptr);

    QString actualValue() const { return mActualValue; }
    void setActualValue(const QString& value) { mActualValue = value; }

protected:
    // A context-menu event sent by other means than the mouse finds no menu either.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString mActualValue;
};
