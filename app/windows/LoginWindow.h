#pragma once

#include <QWidget>

class QLineEdit;

// The window a session starts from. The login flow that fills and checks it is its own part of
// the application; this window shows the brand and the fields.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(const QString& applicationName, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* mUser;
    QLineEdit* mPassword;
};
