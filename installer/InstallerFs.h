#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace Installer {

// The installer's only way to the file system. Modules speak in Windows paths
// ("C:/Velmora/1.0/win64/VeService.exe", paths read from the simulators' files),
// so their log lines and the texts they write stay those of a Windows machine;
// here a path "X:/..." is the folder "X/..." under the root folder given at
// start. A path that is not an absolute drive path, that holds a ".." step, or
// that reaches outside the root through a symbolic link is refused: every
// operation on it fails and touches nothing.
class InstallerFs
{
public:
    explicit InstallerFs(const QString &rootFolder);

    bool isValid() const { return !m_root.isEmpty(); }
    QString rootFolder() const { return m_root; }

    // The real path of a Windows path; false (with the reason) when refused.
    bool resolve(const QString &windowsPath, QString *realPath, QString *reason = nullptr) const;
    // True when the real path lies inside the root, symbolic links followed.
    bool contains(const QString &realPath, QString *canonicalPath = nullptr) const;

    // "d:\\X-Plane 11\\" -> "D:/X-Plane 11": forward slashes, no trailing or double slash.
    static QString normalized(const QString &windowsPath);
    // The two parts joined with one slash.
    static QString join(const QString &folder, const QString &name);

    bool exists(const QString &path) const;
    bool isFile(const QString &path) const;
    bool isDir(const QString &path) const;
    bool mkpath(const QString &path) const;
    bool removeRecursively(const QString &path) const;
    // The raw MD5 digest of the file, empty when it cannot be read (fileMd5).
    QByteArray md5(const QString &path) const;
    // Replaces dst with a copy of src in one step: an existing dst is either the
    // old file or the whole new one, never a part.
    bool copyFile(const QString &src, const QString &dst) const;

    enum class ReadStatus { Ok, Missing, Unreadable, TooLarge, Refused };
    // The lines of a text file of at most maxBytes (CR LF or LF line ends).
    ReadStatus readLines(const QString &path, QStringList *lines, qint64 maxBytes = MaxTextFile) const;
    static constexpr qint64 MaxTextFile = 1024 * 1024;
    // Reads to the end, but no further than one byte past maxBytes (so that a
    // longer file shows); false on a read error.
    static bool readAtMost(QFileDevice &file, qint64 maxBytes, QByteArray *bytes);

private:
    QString m_root;    // canonical; empty when the root does not exist
};

} // namespace Installer
