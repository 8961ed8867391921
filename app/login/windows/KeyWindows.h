#pragma once

#include "KeyWindowState.h"

#include <QObject>

class NVKeyHandlingWindow;
class NVSecureTextField;
class QLabel;
class QPushButton;
class QRadioButton;

// The two key windows of an Orka login, built in code and rendered from KeyWindowState: the key
// choice (default key or a private key with its confirmation) and the key entry of an account
// whose private key is set. Each runs application-modal without a nested event loop; what the
// user does comes back as signals.
class KeyWindows : public QObject {
    Q_OBJECT
public:
    explicit KeyWindows(const QString& applicationName, QObject* parent = nullptr);
    ~KeyWindows() override;

    void render(const KeyWindowState& state);
    NVKeyHandlingWindow* keyChoiceWindow() const { return mChoice; }
    NVKeyHandlingWindow* keyEntryWindow() const { return mEntry; }

signals:
    void customSelected();
    void defaultSelected();
    void keyConfirmed(const QString& key, const QString& confirmation);
    void keyEntered(const QString& key);
    void closed();

private:
    void buildKeyChoice(const QString& applicationName);
    void buildKeyEntry();
    void clearFields();

    NVKeyHandlingWindow* mChoice = nullptr;
    NVKeyHandlingWindow* mEntry = nullptr;
    QRadioButton* mDefault = nullptr;
    QRadioButton* mCustom = nullptr;
    NVSecureTextField* mKey = nullptr;
    NVSecureTextField* mConfirmation = nullptr;
    NVSecureTextField* mEnteredKey = nullptr;
    QLabel* mDefaultText = nullptr;
    QList<QLabel*> mPrivateTexts;
    int mFieldsCleared = 0;
    // A window hidden by a render ends no login.
    bool mRendering = false;
};
