#pragma once

#include <QWidget>

class QPlainTextEdit;

// The built-in viewer of one log file, for the logs the desktop cannot open: the text read as
// UTF-8 (bytes that are not show as replacement characters), titled with the file's name. A file
// that cannot be read leaves the text shown before.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit LogViewerWindow(QWidget* parent = nullptr);

    void openLogViewerForFile(const QString& path);
    QPlainTextEdit* textView() const { return mText; }

private:
    QPlainTextEdit* mText;
};
