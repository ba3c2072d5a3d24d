/*
 * Checks that strncpySafe and snprintfSafe truncate and terminate within the size they are given
 * and leave the bytes after it alone. It also checks that fopenSafe refuses null arguments and
 * paths it cannot open, and writes a file otherwise.
 */
#include "common/SafeText.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

class TestSafeText : public QObject
{
    Q_OBJECT

private slots:
    void strncpyTruncatesAndTerminates()
    {
        char dst[40];
        std::memset(dst, 'x', sizeof(dst));
        const QByteArray forty(40, 'a');
        strncpySafe(dst, sizeof(dst), forty.constData());
        QCOMPARE(std::strlen(dst), size_t(39));

        // Four guard bytes past the 8 given show nothing is written beyond the size; "0123456789"
        // is cut to seven characters plus the terminator.
        char guarded[8 + 4];
        std::memset(guarded, '#', sizeof(guarded));
        strncpySafe(guarded, 8, "0123456789");
        QCOMPARE(QByteArray(guarded), QByteArray("0123456"));
        QCOMPARE(QByteArray(guarded + 8, 4), QByteArray("####"));

        strncpySafe(dst, sizeof(dst), nullptr);
        QCOMPARE(dst[0], '\0');
        strncpySafe(nullptr, 10, "abc");      // nothing happens
        dst[0] = 'k';
        // Size 0 leaves the buffer untouched, while size 1 leaves room only for the terminator.
        strncpySafe(dst, 0, "abc");
        QCOMPARE(dst[0], 'k');
        strncpySafe(dst, 1, "abc");
        QCOMPARE(dst[0], '\0');
    }

    void snprintfBounds()
    {
        char buffer[8 + 4];
        std::memset(buffer, '#', sizeof(buffer));
        // Truncation returns -1 yet still writes the truncated, terminated text.
        QCOMPARE(snprintfSafe(buffer, 8, "%s", "0123456789"), -1);
        QCOMPARE(QByteArray(buffer), QByteArray("0123456"));
        QCOMPARE(QByteArray(buffer + 8, 4), QByteArray("####"));

        QCOMPARE(snprintfSafe(buffer, 8, "%d-%s", 12, "ab"), 5);
        QCOMPARE(QByteArray(buffer), QByteArray("12-ab"));
        // Seven characters plus the terminator fill exactly 8 bytes, while eight do not fit.
        QCOMPARE(snprintfSafe(buffer, 8, "%s", "1234567"), 7); // exactly fits
        QCOMPARE(snprintfSafe(buffer, 8, "%s", "12345678"), -1);

        QCOMPARE(snprintfSafe(nullptr, 8, "%s", "abc"), 0);
        buffer[0] = 'k';
        QCOMPARE(snprintfSafe(buffer, 0, "%s", "abc"), 0);
        QCOMPARE(buffer[0], 'k');
    }

    void fopenChecksArguments()
    {
        QTemporaryDir dir;
        const QByteArray path = dir.filePath("export.txt").toLocal8Bit();
        // A null mode returns null and creates no file.
        QVERIFY(fopenSafe(path.constData(), nullptr) == nullptr);
        QVERIFY(!QFile::exists(path));
        QVERIFY(fopenSafe(nullptr, "w") == nullptr);
        QVERIFY(fopenSafe(dir.filePath("missing/x.txt").toLocal8Bit().constData(), "w") == nullptr);
        FILE *file = fopenSafe(path.constData(), "w");
        QVERIFY(file);
        std::fputs("ok", file);
        std::fclose(file);
        QCOMPARE(QFileInfo(path).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSafeText)
#include "tst_safetext.moc"
