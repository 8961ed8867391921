/*
 * Shows what a LogTextLoader reads: its opened signal clears the earlier text, and each textRead
 * piece is then added at the end.
 */
#include "LogViewerWindow.h"

#include "LogTextLoader.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

LogViewerWindow::LogViewerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), mText(new QPlainTextEdit), mLoader(new LogTextLoader(this)) {
    mText->setReadOnly(true);
    mText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A log is only read: an undo history would keep a second copy of all its text.
    mText->setUndoRedoEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mText);
    resize(640, 480);
    connect(mLoader, &LogTextLoader::opened, mText, &QPlainTextEdit::clear);
    connect(mLoader, &LogTextLoader::textRead, this, &LogViewerWindow::appendText);
}

LogViewerWindow::~LogViewerWindow() = default;

void LogViewerWindow::openLogViewerForFile(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName());
    mLoader->start(path);
    show();
    // A viewer that is already open behind other windows comes to the front too.
    raise();
    activateWindow();
}

bool LogViewerWindow::isLoading() const {
    return mLoader->isLoading();
}

// Works with a cursor of its own, not the view's, and unlike appendPlainText starts no new
// paragraph, so a line split between pieces joins again: "err" and then "or" reads "error".
void LogViewerWindow::appendText(const QString& piece) {
    QTextCursor end(mText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
}
