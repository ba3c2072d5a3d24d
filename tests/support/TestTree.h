#pragma once

#include <QString>
#include <QTemporaryDir>

// A private copy of the built tree (bin/, data/, resources/) in a temporary
// folder, so that a test's INI files, logs and stores are its own. Programs are
// hard-linked when possible; data and resources are copied.
class TestTree
{
public:
    TestTree();

    bool isValid() const { return m_valid; }
    QString root() const { return m_dir.path(); }
    QString binDir() const { return root() + QStringLiteral("/bin"); }
    QString dataDir() const { return root() + QStringLiteral("/data"); }
    QString program(const QString &name) const { return binDir() + QLatin1Char('/') + name; }
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    // The built tree this copy was made from ($VE_BUILD_DIR).
    static QString buildDir();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
