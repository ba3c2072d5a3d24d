// The resource packs of the built tree: they register, hold every icon the
// programs use and the DejaVu fonts, the icons render, the Windows font
// families map to DejaVu, and the embedded splash picture is there.
#include "resources/FontSubstitutes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QTest>

namespace {

// Builds a path into the source tree, rooted at the VE_SOURCE_DIR environment variable.
QString source(const QString &relative)
{
    return qEnvironmentVariable("VE_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// Builds the path of a built pack, e.g. pack("Fonts.rcc") gives the value of VE_BUILD_DIR followed
// by "/resources/Fonts.rcc".
QString pack(const char *name)
{
    return qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/resources/") + QLatin1String(name);
}

// Reads one icon name per line, drops blank lines and surrounding spaces, and adds ".svg", so a
// line " x " becomes "x.svg". An unreadable list gives an empty result, which then fails the count
// of 38.
QStringList namedIcons()
{
    QFile list(source(QStringLiteral("resources/FeatherIcons.txt")));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    for (const QByteArray &line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            names << QString::fromLatin1(line.trimmed()) + QStringLiteral(".svg");
    return names;
}

// Collects the plain files directly inside a folder, resource folders included, as a set, so order
// plays no part in the comparisons.
QSet<QString> entries(const QString &folder)
{
    QSet<QString> names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        names.insert(name);
    return names;
}

// Counts every pixel whose alpha is above zero, so a fully transparent image gives 0.
int paintedPixels(const QImage &image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

} // namespace

class TstResourcePacks : public QObject
{
    Q_OBJECT

private slots:
    // Both packs must register before any test reads a ":/" path. A failed registration stops the
    // whole run, and its message names the pack file it tried.
    void initTestCase()
    {
        QVERIFY2(QResource::registerResource(pack("FeatherIcons.rcc")), qPrintable(pack("FeatherIcons.rcc")));
        QVERIFY2(QResource::registerResource(pack("Fonts.rcc")), qPrintable(pack("Fonts.rcc")));
    }

    void iconPackHoldsExactlyTheNamedIcons()
    {
        const QStringList names = namedIcons();
        // The fixed count catches a line added to or dropped from the list even when the pack was
        // rebuilt to match it.
        QCOMPARE(names.size(), 38);
        // Set equality means no listed icon is missing from the pack and the pack holds nothing
        // beyond the list.
        QCOMPARE(entries(QStringLiteral(":/FeatherIcons")), QSet<QString>(names.begin(), names.end()));
    }

    // Every icon path the programs' sources name, in either of the two forms
    // they use (":/FeatherIcons/x.svg" and "://FeatherIcons/x.svg"), is in the pack.
    void everyIconTheSourcesNameIsInThePack()
    {
        static const QRegularExpression iconPath(QStringLiteral("\":/{1,2}FeatherIcons/([a-z0-9-]+\\.svg)\""));
        QStringList seen;
        for (const char *folder : {"service", "plugin", "installer", "emulators"}) {
            QDirIterator it(source(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto m = iconPath.globalMatch(text); m.hasNext();) {
                    // captured(0) is the whole match, quotes included. Removing the quotes turns
                    // "\"://FeatherIcons/x.svg\"" into "://FeatherIcons/x.svg", which is then
                    // checked as it stands.
                    const QString path = m.next().captured(0).remove(QLatin1Char('"'));
                    QVERIFY2(QFile::exists(path), qPrintable(file.fileName() + QStringLiteral(": ") + path));
                    seen << path;
                }
            }
        }
        // Without this check, a pattern or folder list that matched nothing would pass silently.
        QVERIFY(!seen.isEmpty());
    }

    void iconsRenderNonBlank_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : namedIcons())
            QTest::newRow(qPrintable(name)) << name;
    }

    void iconsRenderNonBlank()
    {
        QFETCH(QString, name);
        // Each icon is loaded once by each of the two path forms the sources use.
        for (const QString &path : {QStringLiteral(":/FeatherIcons/") + name, QStringLiteral("://FeatherIcons/") + name}) {
            const QIcon icon(path);
            QVERIFY2(!icon.isNull(), qPrintable(path));
            const QImage image = icon.pixmap(QSize(24, 24)).toImage();
            QCOMPARE(image.size(), QSize(24, 24));
            // A stroke icon covers a fair share of its square, never all of it.
            const int painted = paintedPixels(image);
            // The painted count must be at least 10 pixels and below 576, the full 24 by 24
            // square.
            QVERIFY2(painted >= 10 && painted < 24 * 24, qPrintable(QStringLiteral("%1: %2").arg(path).arg(painted)));
        }
    }

    void fontPackHoldsTheDejaVuFamilies()
    {
        const QSet<QString> expected = {
            QStringLiteral("DejaVuSans.ttf"),     QStringLiteral("DejaVuSans-Bold.ttf"),
            QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf"),
            QStringLiteral("DejaVuSerif.ttf"),    QStringLiteral("DejaVuSerif-Bold.ttf"),
        };
        QCOMPARE(entries(QStringLiteral(":/Fonts")), expected);

        // The service's walk: every *.ttf under the resource root.
        QSet<QString> families;
        int fonts = 0;
        // The walk covers the whole resource root, so a .ttf in any registered pack counts toward
        // the totals of six fonts and three families.
        QDirIterator it(QStringLiteral(":"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // addApplicationFont returns -1 for a font it cannot load, which fails here with the
            // path.
            const int id = QFontDatabase::addApplicationFont(path);
            QVERIFY2(id >= 0, qPrintable(path));
            for (const QString &family : QFontDatabase::applicationFontFamilies(id))
                families.insert(family);
            ++fonts;
        }
        QCOMPARE(fonts, 6);
        QCOMPARE(families, (QSet<QString>{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                                          QStringLiteral("DejaVu Serif")}));
    }

    void windowsFamiliesMapToDejaVu_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("dejaVu");
        QTest::newRow("Consolas") << "Consolas" << "DejaVu Sans Mono";
        QTest::newRow("Lucida Console") << "Lucida Console" << "DejaVu Sans Mono";
        QTest::newRow("Segoe UI") << "Segoe UI" << "DejaVu Sans";
        QTest::newRow("Tahoma") << "Tahoma" << "DejaVu Sans";
        QTest::newRow("Arial") << "Arial" << "DejaVu Sans";
    }

    void windowsFamiliesMapToDejaVu()
    {
        QFETCH(QString, family);
        QFETCH(QString, dejaVu);
        // Install is called twice on purpose. The compare that follows expects exactly one
        // substitute, so a repeated install must not add duplicates.
        FontSubstitutes::install();
        FontSubstitutes::install();   // a second call adds nothing
        // Qt keeps its substitution table in lower case.
        QCOMPARE(QFont::substitutes(family), QStringList{dejaVu.toLower()});
        // Where the Windows family is not installed, a form asking for it gets DejaVu.
        if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
            QFont font(family, 9);
            QCOMPARE(QFontInfo(font).family(), dejaVu);
            // The result must be fixed pitch exactly when the expected DejaVu family name ends in
            // "Mono".
            QCOMPARE(QFontInfo(font).fixedPitch(), dejaVu.endsWith(QStringLiteral("Mono")));
        }
    }

    void embeddedSplashPicture()
    {
        const QImage splash(QStringLiteral(":/Resources/splash.png"));
        QCOMPARE(splash.size(), QSize(500, 250));
        // Drawn, not a flat fill: the corners and the middle differ.
        QVERIFY(splash.pixel(2, 2) != splash.pixel(130, 125));
        QVERIFY(splash.pixel(130, 200) != splash.pixel(130, 60));
    }
};

// Uses QTEST_MAIN rather than the GUI-less form, because rendering icons and loading into the font
// database need a GUI application object.
QTEST_MAIN(TstResourcePacks)
#include "tst_resourcepacks.moc"
