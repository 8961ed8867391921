#pragma once

#include <QDialog>

class QLineEdit;

// The rename sheet: window-modal on the main window, it takes the item's new name (at most 250
// characters; typing beyond sounds the bell) and hands it on with renameAsked() when the user
// presses Rename. Whether the name is one the account may take is decided outside the sheet.
class NVRenameController : public QDialog {
    Q_OBJECT
public:
    NVRenameController(const QString& currentName, QWidget* parent);

    QString typedName() const;

signals:
    void renameAsked(const QString& typed);

private:
    void controlTextDidChange(const QString& text);

    QLineEdit* mRenameTextField = nullptr;
};
