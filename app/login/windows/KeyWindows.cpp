/*
 * Builds both key windows once, in the constructor, and afterwards changes them only through
 * render. A click or an OK leaves as a signal with the raw field texts; nothing is compared or
 * checked here, and no window closes itself on OK. The receiver answers with a new KeyWindowState,
 * which decides the window shown, the selected option, the enabled fields and the grey texts. Both
 * windows filter their events through KeyEventRule.
 */
#include "KeyWindows.h"

#include "KeyEventRule.h"
#include "NVKeyHandlingWindow.h"
#include "NVSecureTextField.h"
#include "WindowShots.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The application's name replaces %1; the key choice shows this notice under both options.
const QString kKeeps = QStringLiteral(
    "%1 does not store your private encryption key on its servers. It is recommended that you archive it "
    "safely. "
    "Without your private encryption key, you will NOT be able to retrieve your data. We will not be able to "
    "provide the private encryption key information.");

QLabel* text(const QString& name, const QString& words, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// Works on a copy of the palette, so the label's other colours stay as they are.
void setGrey(QLabel* label, bool grey) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, grey ? QColor(Qt::gray) : QColor(Qt::black));
    label->setPalette(palette);
}

// The window has no parent, so its owner must delete it. Modality is set here, before the first
// show, because Qt does not apply it to a visible window.
NVKeyHandlingWindow* keyWindow(const QString& title) {
    auto* window = new NVKeyHandlingWindow();
    window->setWindowTitle(title);
    window->setWindowModality(Qt::ApplicationModal);
    window->setDelegate(&KeyEventRule::handleEvent);
    return window;
}

} // namespace

KeyWindows::KeyWindows(const QString& applicationName, QObject* parent) : QObject(parent) {
    buildKeyChoice(applicationName);
    buildKeyEntry();
    // Escape and the close button both end in rejected. The flag is read when the signal arrives,
    // so a rejection during render is not reported as the user closing the window.
    for (NVKeyHandlingWindow* window : {mChoice, mEntry})
        connect(window, &QDialog::rejected, this, [this] {
            if (!mRendering)
                emit closed();
        });
}

KeyWindows::~KeyWindows() {
    // Neither window has a parent that would delete it; the labels, buttons and fields inside go
    // with their window.
    delete mChoice;
    delete mEntry;
}

void KeyWindows::buildKeyChoice(const QString& applicationName) {
    mChoice = keyWindow(QStringLiteral("Encryption"));
    mChoice->setObjectName(QStringLiteral("privateKeyWindow"));
    auto* layout = new QVBoxLayout(mChoice);
    mDefault = new QRadioButton(QStringLiteral("Default encryption key"), mChoice);
    mDefault->setObjectName(QStringLiteral("defaultEnryptionBtn"));
    mCustom = new QRadioButton(QStringLiteral("Private encryption key"), mChoice);
    mCustom->setObjectName(QStringLiteral("customEnryptionBtn"));
    mDefaultText = text(QStringLiteral("encryptionTxtField1"),
                        applicationName + " will set an encryption key to encrypt all your data.", mChoice);
    // The order counts: entry 0 stands alone under the private option, while 1 and 2 become the
    // labels of the key and confirmation rows below.
    mPrivateTexts = {
        text(QStringLiteral("encryptionTxtField3"), QStringLiteral("Set your own private encryption key."),
             mChoice),
        text(QStringLiteral("encryptionTxtField4"), QStringLiteral("Encryption key:"), mChoice),
        text(QStringLiteral("encryptionTxtField5"), QStringLiteral("Confirm encryption key:"), mChoice)};
    mKey = new NVSecureTextField(mChoice);
    mKey->setObjectName(QStringLiteral("privateKeyField"));
    mConfirmation = new NVSecureTextField(mChoice);
    mConfirmation->setObjectName(QStringLiteral("privateKeyCofirmField"));
    auto* ok = new QPushButton(QStringLiteral("OK"), mChoice);
    ok->setDefault(true);
    layout->addWidget(mDefault);
    layout->addWidget(mDefaultText);
    layout->addWidget(text(QStringLiteral("encryptionTxtField2"), kKeeps.arg(applicationName), mChoice));
    layout->addWidget(mCustom);
    layout->addWidget(mPrivateTexts.at(0));
    auto* fields = new QFormLayout();
    fields->addRow(mPrivateTexts.at(1), mKey);
    fields->addRow(mPrivateTexts.at(2), mConfirmation);
    layout->addLayout(fields);
    layout->addWidget(text(QStringLiteral("encryptionTxtField6"), kKeeps.arg(applicationName), mChoice));
    layout->addWidget(ok, 0, Qt::AlignRight);
    // The signal is clicked, not toggled: setChecked in render emits no clicked, so rendering a
    // selection does not come back as a choice of the user.
    connect(mDefault, &QRadioButton::clicked, this, &KeyWindows::defaultSelected);
    connect(mCustom, &QRadioButton::clicked, this, &KeyWindows::customSelected);
    // The texts are read at the moment of the click. A mismatch or an empty key is for the
    // receiver to judge, and the window stays open until a render hides it.
    connect(ok, &QPushButton::clicked, this,
            [this] { emit keyConfirmed(mKey->text(), mConfirmation->text()); });
}

void KeyWindows::buildKeyEntry() {
    mEntry = keyWindow(QStringLiteral("Encryption key"));
    mEntry->setObjectName(QStringLiteral("mNewEncWindow"));
    auto* layout = new QVBoxLayout(mEntry);
    layout->addWidget(text(QStringLiteral("mNewNoteOnShare"),
                           QStringLiteral("Enter the private encryption key of your account."), mEntry));
    mEnteredKey = new NVSecureTextField(mEntry);
    mEnteredKey->setObjectName(QStringLiteral("mNewEncTextField"));
    auto* ok = new QPushButton(QStringLiteral("OK"), mEntry);
    ok->setObjectName(QStringLiteral("mNewEncOkButton"));
    ok->setDefault(true);
    layout->addWidget(mEnteredKey);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // As with the key choice, OK only reports the text and leaves the window open.
    connect(ok, &QPushButton::clicked, this, [this] { emit keyEntered(mEnteredKey->text()); });
}

void KeyWindows::clearFields() {
    for (NVSecureTextField* field : {mKey, mConfirmation, mEnteredKey})
        field->clear();
}

void KeyWindows::render(const KeyWindowState& state) {
    mRendering = true;
    // A changed number asks for one clearing. With 0 held and 1 in the state, the fields are
    // emptied and 1 is kept; further renders with 1 leave alone what the user has typed since. It
    // runs before the windows are placed, so a window does not open with an earlier key in it.
    if (state.fieldsCleared != mFieldsCleared) {
        mFieldsCleared = state.fieldsCleared;
        clearFields();
    }
    // The two buttons share a parent and exclude each other. Going from default to private, this
    // line cannot uncheck the checked button; checking the other one on the next line does.
    mDefault->setChecked(state.selected == KeyChoice::Option::Default);
    mCustom->setChecked(state.selected == KeyChoice::Option::Custom);
    mDefault->setEnabled(state.defaultEnabled);
    mCustom->setEnabled(state.customEnabled);
    mKey->setEnabled(state.fieldsEnabled);
    mConfirmation->setEnabled(state.fieldsEnabled);
    setGrey(mDefaultText, state.defaultTextGrey);
    for (QLabel* label : mPrivateTexts)
        setGrey(label, state.privateTextsGrey);
    const auto place = [](NVKeyHandlingWindow* window, bool shown, const QString& shotName) {
        if (!shown) {
            window->hide();
            return;
        }
        // Renders come while the window is open too; one already visible is not shown again.
        if (!window->isVisible())
            window->show();
        WindowShots::saveAtFirstShow(window, shotName);
    };
    // Each window is compared by itself, so at most one is shown, and a state that names neither
    // hides both.
    place(mChoice, state.window == KeyWindowState::Window::KeyChoice, QStringLiteral("key-choice-window"));
    place(mEntry, state.window == KeyWindowState::Window::KeyEntry, QStringLiteral("key-entry-window"));
    // Reset only after both windows are placed, since hiding them is what the flag covers.
    mRendering = false;
}
