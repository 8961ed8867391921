#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class ShareSheet;

// The share sheet: a window-modal dialog over the main window rendering the ShareSheet's state.
// To and Cc take addresses separated by "," and complete them from the account's contacts; every
// edit goes to the sheet, which decides what the buttons allow.
class NVShareController : public QDialog {
    Q_OBJECT
public:
    NVShareController(ShareSheet& sheet, QWidget* parent);

    void render();

private:
    QLineEdit* addressField(QCompleter* completer);
    void buildLayout();

    ShareSheet& mSheet;
    QStringListModel* mContacts;
    QLineEdit* mToField;
    QLineEdit* mCcField;
    QLineEdit* mPasswordField;
    QComboBox* mNoDays;
    QComboBox* mNoDownloads;
    QCheckBox* mWriteEnabled;
    QCheckBox* mUploadNewFile;
    QCheckBox* mImageGalleryView;
    QPlainTextEdit* mLocationField;
    QLabel* shareProgressText;
    QPushButton* mShareButton;
    QPushButton* mCloseButton;
};
