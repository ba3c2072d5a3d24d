// The installer's way to the file system: Windows paths mapped under the root
// folder, and every path that would leave it refused.
#include "InstallerFixture.h"

#include "installer/FileDigest.h"
#include "installer/InstallerFs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Installer::InstallerFs;

// Each test builds a fresh FakeRoot folder and an InstallerFs over it. The tests check how drive
// paths map into that root, which paths are refused and with what reason, and how the copy,
// line-reading and digest helpers behave on top of that mapping.
class TstInstallerFs : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a Windows-style path, its expected place under the root and the exact reason
    // resolve must report. A non-empty real means the call must succeed and leave the reason
    // empty.
    void resolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("real");     // relative to the root; empty when refused
        QTest::addColumn<QString>("reason");

        // The drive letter becomes a top-level folder in capitals, and backslashes become slashes.
        // For example "d:\X-Plane 11\Resources" maps to "/D/X-Plane 11/Resources".
        QTest::newRow("drive path") << "C:/Velmora/1.0/win64" << "/C/Velmora/1.0/win64" << "";
        QTest::newRow("backslashes, small letter") << "d:\\X-Plane 11\\Resources" << "/D/X-Plane 11/Resources" << "";
        QTest::newRow("drive alone") << "E:" << "/E" << "";
        QTest::newRow("dot steps and doubled slashes") << "C://a/./b/" << "/C/a/b" << "";
        // Any ".." step is refused outright, even in "C:\a\..\b", whose end would still lie inside
        // the root.
        QTest::newRow("climbing") << "C:/MSFS/../../../etc" << "" << "\"..\" in the path";
        QTest::newRow("climbing with backslashes") << "C:\\a\\..\\b" << "" << "\"..\" in the path";
        // Paths that are not a letter plus colon, followed by nothing or a separator, get this
        // reason. That includes "C:Packages", "\\server\share" and the empty string, while "E:"
        // alone is accepted.
        QTest::newRow("relative") << "Packages/Community" << "" << "not an absolute drive path";
        QTest::newRow("parent relative") << "../outside" << "" << "not an absolute drive path";
        QTest::newRow("Unix absolute") << "/etc/passwd" << "" << "not an absolute drive path";
        QTest::newRow("network share") << "\\\\server\\share\\x" << "" << "not an absolute drive path";
        QTest::newRow("drive relative") << "C:Packages" << "" << "not an absolute drive path";
        QTest::newRow("empty") << "" << "" << "not an absolute drive path";
        // The last three rows rely on links made in resolve(). C:/out points to a folder outside
        // the root, C:/dangling points to a missing name, and C:/alias points to C:/target. Only
        // the alias passes, and it maps to its target.
        QTest::newRow("link out of the root") << "C:/out/file" << "" << "leads outside the root folder";
        QTest::newRow("dangling link") << "C:/dangling" << "" << "leads outside the root folder";
        QTest::newRow("link inside the root") << "C:/alias/x" << "/C/target/x" << "";
    }

    // The links are rebuilt for every row, so the plain rows also run with them in place.
    void resolve()
    {
        QFETCH(QString, path);
        QFETCH(QString, real);
        QFETCH(QString, reason);
        FakeRoot root;
        QTemporaryDir outside;
        QVERIFY(root.dir(QStringLiteral("C:/target")));
        QVERIFY(QFile::link(outside.path(), root.real(QStringLiteral("C:/out"))));
        // The dangling link's target lies under the root but does not exist, yet the row expects
        // the same reason as a link that leaves the root.
        QVERIFY(QFile::link(root.root() + QStringLiteral("/nowhere"), root.real(QStringLiteral("C:/dangling"))));
        QVERIFY(QFile::link(root.real(QStringLiteral("C:/target")), root.real(QStringLiteral("C:/alias"))));

        const InstallerFs fs(root.root());
        QString mapped;
        QString why;
        // The return value must be true exactly when a real path is expected. The reason is
        // compared in both cases, so a success must leave why empty.
        QCOMPARE(fs.resolve(path, &mapped, &why), !real.isEmpty());
        QCOMPARE(why, reason);
        // Mapped paths are compared against the root's canonical path plus the suffix, so resolve
        // must return canonical paths with links followed.
        if (!real.isEmpty())
            QCOMPARE(mapped, QDir(root.root()).canonicalPath() + real);
    }

    // Every writing call aimed through the outside link or a ".." escape must fail. Afterwards the
    // outside folder must hold no entries, hidden ones included, and C:/out must still be a link.
    void refusedPathsTouchNothing()
    {
        FakeRoot root;
        QTemporaryDir outside;
        QVERIFY(root.file(QStringLiteral("C:/src.txt"), "content"));
        QVERIFY(QFile::link(outside.path(), root.real(QStringLiteral("C:/out"))));
        const InstallerFs fs(root.root());
        // The escape climbs two levels from C: and then names the outside folder. When both
        // temporary folders share a parent, following ".." would reach that folder.
        const QString escape = QStringLiteral("C:/../../%1").arg(QFileInfo(outside.path()).fileName());

        QVERIFY(!fs.mkpath(QStringLiteral("C:/out/made")));
        QVERIFY(!fs.mkpath(escape + QStringLiteral("/made")));
        QVERIFY(!fs.copyFile(QStringLiteral("C:/src.txt"), QStringLiteral("C:/out/copy.txt")));
        QVERIFY(!fs.removeRecursively(QStringLiteral("C:/out")));
        // exists reports false for the refused path even though the link is present on disk.
        QVERIFY(!fs.exists(QStringLiteral("C:/out")));
        QVERIFY(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // removeRecursively must not have deleted the link itself either.
        QVERIFY(QFileInfo(root.real(QStringLiteral("C:/out"))).isSymLink());
    }

    // normalized rewrites a drive path without mapping it to the root. It upper-cases the letter,
    // turns backslashes into slashes and drops trailing or doubled separators, but keeps the
    // single slash of a bare drive root such as "C:/".
    void normalized_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing slash") << "C:/X-Plane 11/" << "C:/X-Plane 11";
        QTest::newRow("backslashes") << "d:\\X-Plane 11\\\\" << "D:/X-Plane 11";
        QTest::newRow("drive root") << "C:\\" << "C:/";
        QTest::newRow("already clean") << "C:/a/b" << "C:/a/b";
    }

    void normalized()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(InstallerFs::normalized(path), expected);
    }

    void copyReplacesTheWholeFileOrNothing()
    {
        FakeRoot root;
        const InstallerFs fs(root.root());
        QVERIFY(root.file(QStringLiteral("C:/src/a.dll"), QByteArray(200000, 'n')));
        QVERIFY(root.file(QStringLiteral("C:/dst/a.dll"), "old"));
        QVERIFY(fs.copyFile(QStringLiteral("C:/src/a.dll"), QStringLiteral("C:/dst/a.dll")));
        QCOMPARE(root.read(QStringLiteral("C:/dst/a.dll")), QByteArray(200000, 'n'));

        // A folder in the way, or a missing source: the destination is left as it was.
        QVERIFY(root.dir(QStringLiteral("C:/dst/b.dll")));
        // A folder standing where the destination file should be makes the copy fail, and the
        // folder stays where it is.
        QVERIFY(!fs.copyFile(QStringLiteral("C:/src/a.dll"), QStringLiteral("C:/dst/b.dll")));
        QVERIFY(!fs.copyFile(QStringLiteral("C:/src/missing.dll"), QStringLiteral("C:/dst/a.dll")));
        QCOMPARE(root.read(QStringLiteral("C:/dst/a.dll")), QByteArray(200000, 'n'));
        // Only a.dll is listed as a file. Because Files|Hidden is used, any temporary or hidden
        // file a failed copy left in C:/dst would also appear here.
        QCOMPARE(QDir(root.real(QStringLiteral("C:/dst"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a.dll")});
    }

    void readLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The status is carried and compared as an int, which readLines casts from
        // InstallerFs::ReadStatus.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        using S = InstallerFs::ReadStatus;
        // CR LF pairs separate lines, inner and edge spaces plus empty lines are kept, and a last
        // line with no ending still counts.
        QTest::newRow("CR LF") << QByteArray("a\r\n  b \r\n\r\nc") << int(S::Ok) << QStringList{"a", "  b ", "", "c"};
        // A final line ending does not add an empty line after "b".
        QTest::newRow("LF, last line ended") << QByteArray("a\nb\n") << int(S::Ok) << QStringList{"a", "b"};
        // The three leading bytes are the UTF-8 byte-order mark, which must be dropped before the
        // first line.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "C:/X\n") << int(S::Ok) << QStringList{"C:/X"};
        // The size limit is inclusive: exactly MaxTextFile bytes are read as one line, while one
        // more byte gives TooLarge and an empty list.
        QTest::newRow("at the limit") << QByteArray(InstallerFs::MaxTextFile, 'a') << int(S::Ok)
                                      << QStringList{QString(InstallerFs::MaxTextFile, QLatin1Char('a'))};
        QTest::newRow("over the limit") << QByteArray(InstallerFs::MaxTextFile + 1, 'a') << int(S::TooLarge)
                                        << QStringList();
    }

    void readLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        FakeRoot root;
        QVERIFY(root.file(QStringLiteral("C:/list.txt"), content));
        // read starts empty, so the TooLarge row also shows that nothing was appended.
        QStringList read;
        QCOMPARE(int(InstallerFs(root.root()).readLines(QStringLiteral("C:/list.txt"), &read)), status);
        QCOMPARE(read, lines);
    }

    void readLinesFailures()
    {
        FakeRoot root;
        QVERIFY(root.dir(QStringLiteral("C:/folder.txt")));
        const InstallerFs fs(root.root());
        QStringList lines;
        // A missing file, a folder in the file's place and a ".." path each give a different
        // status. The refusal comes from path checking, before any file access.
        QCOMPARE(fs.readLines(QStringLiteral("C:/missing.txt"), &lines), InstallerFs::ReadStatus::Missing);
        QCOMPARE(fs.readLines(QStringLiteral("C:/folder.txt"), &lines), InstallerFs::ReadStatus::Unreadable);
        QCOMPARE(fs.readLines(QStringLiteral("C:/../x.txt"), &lines), InstallerFs::ReadStatus::Refused);
    }

    void fileDigest()
    {
        FakeRoot root;
        QVERIFY(root.file(QStringLiteral("C:/empty"), QByteArray()));
        QVERIFY(root.file(QStringLiteral("C:/abc"), "abc"));
        // The two hex strings are the MD5 digests of empty input and of "abc". fileMd5 takes real
        // paths, while the md5 member takes drive paths.
        QCOMPARE(Installer::fileMd5(root.real(QStringLiteral("C:/empty"))).toHex(),
                 QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(Installer::fileMd5(root.real(QStringLiteral("C:/abc"))).toHex(),
                 QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        // A file that cannot be opened gives an empty array rather than a digest.
        QCOMPARE(Installer::fileMd5(root.real(QStringLiteral("C:/missing"))), QByteArray());
        // md5 maps C:/empty through the root and returns the raw 16-byte digest, not its hex form.
        QCOMPARE(InstallerFs(root.root()).md5(QStringLiteral("C:/empty")).size(), 16);
    }
};

QTEST_GUILESS_MAIN(TstInstallerFs)
#include "tst_installerfs.moc"
