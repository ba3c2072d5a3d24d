#pragma once

#include <QByteArray>
#include <QString>

namespace Installer {

// The raw 16-byte MD5 digest of the whole file, or an empty array when the file
// cannot be opened or read.
QByteArray fileMd5(const QString &path);

} // namespace Installer
