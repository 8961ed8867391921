#pragma once

#include <QWidget>

class LogTextLoader;
class QPlainTextEdit;

// The built-in viewer of one log file, for the logs the desktop cannot open: the text read as
// UTF-8 (bytes that are not show as replacement characters), titled with the file's name. A file
// that cannot be read leaves the text shown before. The file is read off the window's thread and
// shown piece by piece as it comes, so a log of any size opens while the window keeps answering.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit LogViewerWindow(QWidget* parent = nullptr);
    ~LogViewerWindow() override;

    void openLogViewerForFile(const QString& path);
    QPlainTextEdit* textView() const { return mText; }
    // The file asked for last is still being read.
    bool isLoading() const;

private:
    void appendText(const QString& piece);

    QPlainTextEdit* mText;
    LogTextLoader* mLoader;
};
