/*
 * Shows a whole log file, read at once, in a read-only fixed-width text view.
 */
#include "LogViewerWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Qt::Window keeps this a separate window even when it has a parent.
LogViewerWindow::LogViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window), mText(new QPlainTextEdit) {
    mText->setReadOnly(true);
    mText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mText);
    resize(640, 480);
}

void LogViewerWindow::openLogViewerForFile(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        mText->setPlainText(QString::fromUtf8(file.readAll()).replace(QChar(0), QChar::ReplacementCharacter));
    // Runs even when the file did not open, and brings an already open window to the front.
    show();
    raise();
    activateWindow();
}
