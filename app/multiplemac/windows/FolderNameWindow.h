#pragma once

#include <QDialog>

class QLineEdit;

// The folder-name window: the name of this computer's folder in the account, typed when the
// computer's own name makes none. OK hands the name on; a refusal is shown over the window,
// which stays open.
class FolderNameWindow : public QDialog {
    Q_OBJECT
public:
    explicit FolderNameWindow(QWidget* parent = nullptr);

    void refuse(const QString& title, const QString& text);

signals:
    void nameEntered(const QString& name);

private:
    QLineEdit* mName;
};
