#pragma once

#include <QFileDialog>
#include <QStringList>

// The chooser of paths to exclude: files and folders alike, several at once. A file dialog takes
// a folder chosen with Open as a place to go into; this one takes it as chosen, and going into a
// folder stays a double click.
class ExclusionPathDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ExclusionPathDialog(QWidget* parent = nullptr);

    void accept() override;

signals:
    void pathsChosen(const QStringList& paths);
};
