/*
 * Builds a fake Windows machine inside a temporary folder for installer tests, and captures the
 * shared log. Every FakeRoot helper takes a Windows path and maps it through real() into the
 * temporary root, so file, dir, exists and read all agree on one layout. The machine pieces
 * (servicePresent, msfsPackage, msfsInstall, xplaneRepository, xplaneFolder) are chains of file
 * and dir calls that stop at the first failure. snapshot records the whole tree for
 * before-and-after comparisons. LogCapture reconfigures the Logger singleton when it is made and
 * gathers each appended line, and rowState with toString turns installer rows into values QCOMPARE
 * can compare and print.
 */
#include "InstallerFixture.h"

#include "common/Logger.h"
#include "installer/TreeNode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

FakeRoot::FakeRoot() = default;

// Worked example: "c:\Velmora\x" becomes "c:/Velmora/x", then "C" from the upper-cased first
// character and "/Velmora/x" from mid(2), which skips the drive letter and its colon, giving
// "<root>/C/Velmora/x"; lower and upper drive letters map to the same folder.
QString FakeRoot::real(const QString &windowsPath) const
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return root() + QLatin1Char('/') + path.left(1).toUpper() + path.mid(2);
}

bool FakeRoot::file(const QString &windowsPath, const QByteArray &content) const
{
    const QString path = real(windowsPath);
    // The parent folders are made first so a file deep in a new tree can be written; a failure
    // here shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // True only when every byte was written; Truncate replaces the content of a file already
    // there.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size();
}

bool FakeRoot::dir(const QString &windowsPath) const
{
    return QDir().mkpath(real(windowsPath));
}

bool FakeRoot::exists(const QString &windowsPath) const
{
    return QFileInfo::exists(real(windowsPath));
}

QByteArray FakeRoot::read(const QString &windowsPath) const
{
    QFile in(real(windowsPath));
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QMap<QString, QByteArray> FakeRoot::snapshot() const
{
    QMap<QString, QByteArray> out;
    // Hidden and System entries are included so that no change can escape a comparison of two
    // snapshots.
    QDirIterator it(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the root and start with a slash, e.g. "/C/Velmora/1.0".
        const QString relative = path.mid(root().size());
        if (it.fileInfo().isDir()) {
            // Folders get a trailing slash and no content, so an empty folder made or removed
            // still changes the snapshot and never shares a key with a file.
            out.insert(relative + QLatin1Char('/'), QByteArray());
        } else {
            QFile in(path);
            // An unreadable file gets a marker instead of its content, so it never equals an empty
            // file.
            out.insert(relative, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>"));
        }
    }
    return out;
}

QString FakeRoot::demoSource()
{
    // The folder comes from a compile-time definition.
    return QStringLiteral(VE_INSTALLER_DEMO_ROOT);
}

bool FakeRoot::loadDemo() const
{
    const QString from = demoSource();
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // A missing demo folder starts ok as false, so the loop copies nothing and false is returned.
    bool ok = QFileInfo(from).isDir();
    while (ok && it.hasNext()) {
        const QString source = it.next();
        const QString target = root() + source.mid(from.size());
        // Each target mirrors the source's path relative to the demo folder; the loop stops at the
        // first failed mkpath or copy, and QFile::copy does not overwrite a file already at the
        // target.
        ok = it.fileInfo().isDir() ? QDir().mkpath(target)
                                   : QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(source, target);
    }
    return ok;
}

bool FakeRoot::servicePresent() const
{
    return file(Fake::Win64 + QStringLiteral("/VeService.exe"), "service");
}

bool FakeRoot::msfsPackage(int simulator, const QByteArray &module) const
{
    // Simulator 0 selects the fs2020 folder, any other value the fs2024 folder.
    const QString folder = Fake::Wasm + (simulator ? QStringLiteral("/velmora-plugin-fs2024") : QStringLiteral("/velmora-plugin-fs2020"));
    return dir(Fake::Local) && dir(Fake::Roaming) && dir(Fake::Win64)
           && file(folder + QStringLiteral("/modules/VePlugin.wasm"), module)
           && file(folder + QStringLiteral("/layout.json"), "{\"content\": []}")
           && file(folder + QStringLiteral("/manifest.json"), "{\"title\": \"Velmora\"}")
           && file(folder + QStringLiteral("/ContentInfo/velmora-plugin-standalone/Thumbnail.jpg"), "jpg");
}

QString FakeRoot::msfsDataFolder(int simulator, int store) const
{
    // Store 0 puts the data under Roaming; any other store value puts it under the Local Packages
    // folder, with its config in LocalCache.
    if (store == 0)
        return Fake::Roaming + (simulator ? QStringLiteral("/Microsoft Flight Simulator 2024")
                                          : QStringLiteral("/Microsoft Flight Simulator"));
    return Fake::Local + (simulator ? QStringLiteral("/Packages/Microsoft.Limitless_8wekyb3d8bbwe")
                                    : QStringLiteral("/Packages/Microsoft.FlightSimulator_8wekyb3d8bbwe"));
}

bool FakeRoot::msfsInstall(int simulator, int store, const QString &packages) const
{
    const QString cfg = msfsDataFolder(simulator, store) + (store ? QStringLiteral("/LocalCache/UserCfg.opt")
                                                                  : QStringLiteral("/UserCfg.opt"));
    // CRLF line ends, with the packages path quoted; the packages folder itself is made after the
    // config is written.
    const QByteArray text = "Version 54\r\n{Graphics\r\n\tPreset Custom\r\n}\r\nInstalledPackagesPath \""
                            + packages.toUtf8() + "\"\r\n";
    return file(cfg, text) && dir(packages);
}

bool FakeRoot::xplaneRepository(const QString &build, const QByteArray &content) const
{
    bool ok = dir(Fake::Local) && file(Fake::Win64 + QLatin1Char('/') + build, content);
    // Each Qt file holds "qt " followed by its own name, so every file's content differs.
    for (const char *qt : {"networkinformation/qnetworklistmanager.dll", "tls/qcertonlybackend.dll",
                           "tls/qschannelbackend.dll", "Qt6Core.dll", "Qt6Network.dll"})
        ok = ok && file(Fake::Win64 + QLatin1Char('/') + QLatin1String(qt), QByteArray("qt ") + qt);
    return ok;
}

bool FakeRoot::xplaneFolder(const QString &folder) const
{
    return file(folder + QStringLiteral("/X-Plane.exe"), "xp") && dir(folder + QStringLiteral("/Resources/plugins"));
}

LogCapture::LogCapture()
{
    Logger *log = Logger::instance();
    // Time stamps and console echo off and every level on, so captured lines are stable and
    // nothing is filtered.
    log->timeStamp = false;
    log->consoleEcho = false;
    log->level = Logger::All;
    log->fileName.clear();
    // The capture object is the connection's context, so the lambda is disconnected when it is
    // destroyed.
    connect(log, &Logger::signalOnLogAppend, this, [this](const QString &line) { lines << line; });
}

LogCapture::~LogCapture() = default;

QStringList LogCapture::messages() const
{
    QStringList out;
    // mid(8) drops the eight-character tag, as in "[ERROR] " or "[INFO ] ".
    for (const QString &line : lines)
        out << line.mid(8);
    return out;
}

QStringList LogCapture::errors() const
{
    QStringList out;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("[ERROR] ")))
            out << line.mid(8);
    return out;
}

RowState rowState(const Installer::TreeNode *row)
{
    // Fields in the declaration order of RowState.
    return {row->text(), row->location(), row->status(), row->checked()};
}

char *toString(const RowState &state)
{
    // QTest uses this overload to print a RowState when a QCOMPARE fails, e.g. "{text | location |
    // status | ticked}".
    return QTest::toString(QStringLiteral("{%1 | %2 | %3 | %4}")
                               .arg(state.text, state.location, state.status,
                                    state.checked ? QStringLiteral("ticked") : QStringLiteral("unticked")));
}
