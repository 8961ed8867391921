/*
 * Builds the share dialog and keeps its widgets in step with a ShareSheet. Edits go from the
 * widgets' signals to the sheet's setters; values come back when the sheet's changed() calls
 * render(), which copies the state into the widgets. The constructor makes and fills the widgets
 * first, then connects them and renders once, an order that keeps the filling from reaching the
 * sheet as an edit.
 */
#include "NVShareController.h"

#include "ShareSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

constexpr int kDays = 30;
constexpr int kDownloads = 40;

// The completion works on the address being typed: the text after the last ",".
class AddressCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;

    // QCompleter matches the contacts against what this returns, a single part because the contact
    // list is flat: "ann, bo" gives "bo".
    QStringList splitPath(const QString& path) const override { return {path.section(',', -1).trimmed()}; }
    // The line edit replaces its whole text with this result, so the earlier addresses are put
    // back in front: with "ann, bo" typed and "bob" chosen, the comma is at 3, the kept part is
    // "ann, " and the result "ann, bob".
    QString pathFromIndex(const QModelIndex& index) const override {
        const auto* field = qobject_cast<QLineEdit*>(widget());
        const QString typed = field ? field->text() : QString();
        const qsizetype comma = typed.lastIndexOf(',');
        const QString before = comma < 0 ? QString() : typed.left(comma + 1) + ' ';
        return before + QCompleter::pathFromIndex(index);
    }
};

QStringList numbers(int first, int last) {
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QString::number(n);
    return list;
}

} // namespace

NVShareController::NVShareController(ShareSheet& sheet, QWidget* parent)
    : QDialog(parent), mSheet(sheet), mContacts(new QStringListModel(this)), mToField(nullptr),
      mCcField(nullptr), mPasswordField(new QLineEdit(this)), mNoDays(new QComboBox(this)),
      mNoDownloads(new QComboBox(this)), mWriteEnabled(new QCheckBox(QStringLiteral("Write enabled"), this)),
      mUploadNewFile(new QCheckBox(QStringLiteral("Upload new file"), this)),
      mImageGalleryView(new QCheckBox(QStringLiteral("Image gallery view"), this)),
      mLocationField(new QPlainTextEdit(this)),
      shareProgressText(new QLabel(QStringLiteral("Sharing..."), this)),
      mShareButton(new QPushButton(QStringLiteral("Share"), this)),
      mCloseButton(new QPushButton(QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("Share"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Share"));
    // Each field has its own completer, because pathFromIndex() reads the text of the completer's
    // widget; the contact model behind both is the same one, so render() updates it once.
    mToField = addressField(new AddressCompleter(mContacts, this));
    mCcField = addressField(new AddressCompleter(mContacts, this));
    mPasswordField->setEchoMode(QLineEdit::Password);
    // Filled before the connections below: the first item added to an empty combo box becomes
    // current and emits currentTextChanged, which would reach the sheet as a choice nobody made.
    mNoDays->addItems(numbers(1, kDays));
    mNoDownloads->addItems(numbers(0, kDownloads));
    mLocationField->setReadOnly(true);
    connect(mToField, &QLineEdit::textEdited, &mSheet, &ShareSheet::setTo);
    connect(mCcField, &QLineEdit::textEdited, &mSheet, &ShareSheet::setCc);
    connect(mPasswordField, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (mSheet.setPassword(typed))
            QApplication::beep();
    });
    // Unlike textEdited, currentTextChanged and toggled are also emitted when the program sets the
    // value, which is why render() blocks these five widgets.
    connect(mNoDays, &QComboBox::currentTextChanged, &mSheet, &ShareSheet::setValidDays);
    connect(mNoDownloads, &QComboBox::currentTextChanged, &mSheet, &ShareSheet::setDownloads);
    connect(mWriteEnabled, &QCheckBox::toggled, &mSheet, &ShareSheet::setWriteEnabled);
    connect(mUploadNewFile, &QCheckBox::toggled, &mSheet, &ShareSheet::setUploadNewFile);
    connect(mImageGalleryView, &QCheckBox::toggled, &mSheet, &ShareSheet::setImageGallery);
    connect(mShareButton, &QPushButton::clicked, &mSheet, &ShareSheet::share);
    connect(mCloseButton, &QPushButton::clicked, this, [this] {
        mSheet.close();
        hide();
    });
    connect(&mSheet, &ShareSheet::changed, this, &NVShareController::render);
    connect(&mSheet, &ShareSheet::closeRequested, this, &QDialog::hide);
    buildLayout();
    render();
}

QLineEdit* NVShareController::addressField(QCompleter* completer) {
    auto* field = new QLineEdit(this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    field->setCompleter(completer);
    field->setPlaceholderText(QStringLiteral("addresses separated by \",\""));
    return field;
}

void NVShareController::buildLayout() {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("To:"), mToField);
    form->addRow(QStringLiteral("Cc:"), mCcField);
    form->addRow(QStringLiteral("Share password:"), mPasswordField);
    form->addRow(QStringLiteral("Valid days:"), mNoDays);
    form->addRow(QStringLiteral("Downloads:"), mNoDownloads);
    form->addRow(mWriteEnabled);
    form->addRow(mUploadNewFile);
    form->addRow(mImageGalleryView);
    form->addRow(QStringLiteral("Shared items:"), mLocationField);
    auto* buttons = new QHBoxLayout;
    // The stretch after the progress text holds the buttons at the right edge, whether the text is
    // visible or not.
    buttons->addWidget(shareProgressText);
    buttons->addStretch();
    buttons->addWidget(mCloseButton);
    buttons->addWidget(mShareButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(460, 420);
}

// Each field shows the sheet's value; the signal blockers keep the rendering from coming back
// as an edit.
void NVShareController::render() {
    // A reference to the sheet's own state, not a copy: an edit sent back during the rendering
    // could change values not yet shown.
    const ShareSheet::State& state = mSheet.state();
    const QSignalBlocker blockDays(mNoDays);
    const QSignalBlocker blockDownloads(mNoDownloads);
    const QSignalBlocker blockWrite(mWriteEnabled);
    const QSignalBlocker blockUpload(mUploadNewFile);
    const QSignalBlocker blockGallery(mImageGalleryView);
    if (mContacts->stringList() != state.contacts)
        mContacts->setStringList(state.contacts);
    // setText() moves the cursor to the end, so it is called only on a difference; otherwise
    // typing in the middle of the text would lose its place.
    if (mToField->text() != state.form.to)
        mToField->setText(state.form.to);
    if (mCcField->text() != state.form.cc)
        mCcField->setText(state.form.cc);
    if (mPasswordField->text() != state.form.sharePassword)
        mPasswordField->setText(state.form.sharePassword);
    // As the box is not editable, this picks the entry with that text; a text outside the list,
    // such as "31" for the days, leaves the choice as it is.
    mNoDays->setCurrentText(state.form.validDays);
    mNoDownloads->setCurrentText(state.form.downloads);
    mWriteEnabled->setChecked(state.form.writeEnabled);
    mUploadNewFile->setChecked(state.form.uploadNewFile);
    mImageGalleryView->setChecked(state.form.imageGallery);
    if (mLocationField->toPlainText() != state.location)
        mLocationField->setPlainText(state.location);
    shareProgressText->setVisible(state.sharing);
    mShareButton->setEnabled(state.shareEnabled);
}
