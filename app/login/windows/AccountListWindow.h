#pragma once

#include <QDialog>
#include <QRect>

class QComboBox;

// The accounts of an e-mail address of several, for the user to pick the one to log in to.
class AccountListWindow : public QDialog {
    Q_OBJECT
public:
    explicit AccountListWindow(QWidget* parent = nullptr);

    // Zoomed open from the rectangle on screen (the login button's frame), and shut toward it
    // once an account is chosen; an empty rectangle shows and hides it at once.
    void showAccounts(const QStringList& accounts, const QRect& from = QRect());

signals:
    void accountChosen(const QString& account);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose();

    QComboBox* mUserListButton;
    QRect mZoomFrom;
};
