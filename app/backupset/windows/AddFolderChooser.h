#pragma once

#include <QFileDialog>

// The chooser of a folder to add to the local files table: folders only, one at a time, and a
// new folder may be made in it. Its owner opens it with open(), so no event loop waits for it; it
// deletes itself when it closes.
class AddFolderChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit AddFolderChooser(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
};
