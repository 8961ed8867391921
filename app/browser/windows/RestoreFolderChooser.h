#pragma once

#include <QFileDialog>

// The chooser of the folder a restore goes into. Its owner opens it with open(), so no event loop
// waits for it; it deletes itself when it closes.
class RestoreFolderChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit RestoreFolderChooser(QWidget* parent);
};
