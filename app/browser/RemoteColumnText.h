#pragma once

#include <QString>

// What the restore tree's size, date and version columns show for one row, from the texts the
// listing gave. The server's long date form ("Tue Mar 15 10:20:30 2016 GMT") is shown as
// day/month/year and time; a classic account has no versions, so its version column is blank
// down to the header.
namespace RemoteColumnText {

// A size text of a file in the outline's units; folders show none.
QString size(const QString& sizeText, bool isFolder);
// Texts of six or more blank-separated parts are reordered; shorter ones are shown as given.
QString modifiedDate(const QString& dateText);
// Orka only, and never a version 0.
QString fileVersion(const QString& version, bool isOrka);
QString versionHeader(bool isOrka);

} // namespace RemoteColumnText
