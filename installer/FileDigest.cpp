/*
 * Streams the whole file through a QCryptographicHash MD5; an open or read failure returns an
 * empty array instead.
 */
#include "installer/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace Installer {

QByteArray fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

} // namespace Installer
