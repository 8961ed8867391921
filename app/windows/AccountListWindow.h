#pragma once

#include <QDialog>

class QComboBox;

// The accounts of an e-mail address of several, for the user to pick the one to log in to.
class AccountListWindow : public QDialog {
    Q_OBJECT
public:
    explicit AccountListWindow(QWidget* parent = nullptr);

    void showAccounts(const QStringList& accounts);

signals:
    void accountChosen(const QString& account);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* mUserListButton;
};
