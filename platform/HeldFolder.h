#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A folder held open by its descriptor, and the items in it reached from that descriptor alone:
// whatever its path names by then, a rename, a removal or a link put in its place leads no read
// or write elsewhere. No link is ever followed, neither at an item nor on the way to one. What a
// restore writes after its files arrived (the attributes of Time Machine folders) goes through
// this, starting from the folder the user chose.
class HeldFolder {
public:
    // The folder of the open descriptor (a duplicate is held); empty when it is no folder.
    static std::optional<HeldFolder> of(int descriptor);
    // The folder at the path, a link at its end not followed; empty when there is none.
    static std::optional<HeldFolder> open(const QString& path);

    // The names of the folder's items, hidden ones included, without "." and "..".
    QStringList entries() const;
    // The item that is a folder itself, not a link to one; empty otherwise.
    std::optional<HeldFolder> folder(const QString& name) const;
    // The contents of the item that is a plain file of at most the limit's bytes; empty otherwise.
    std::optional<QByteArray> readFile(const QString& name, qint64 limit) const;
    bool removeFile(const QString& name) const;
    // The item opened, never through a link, and handed to the action by its descriptor; false
    // when it cannot be opened, otherwise what the action answers.
    bool withItem(const QString& name, const std::function<bool(int)>& action) const;

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

private:
    explicit HeldFolder(int descriptor) : mDescriptor(descriptor) {}
    // A name of one component: none that climbs out or reaches below.
    static bool isItemName(const QString& name);
    int openItem(const QString& name, int flags) const;

    int mDescriptor = -1;
};
