#pragma once

#include "installer/InstallerEnvironment.h"
#include "installer/TreeNode.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The Windows folders of the fake machine, as the modules name them.
namespace Fake {
inline const QString Local = QStringLiteral("C:/Users/User/AppData/Local");
inline const QString Roaming = QStringLiteral("C:/Users/User/AppData/Roaming");
inline const QString Repo = QStringLiteral("C:/Velmora/1.0");
inline const QString Win32 = Repo + QStringLiteral("/win32");
inline const QString Win64 = Repo + QStringLiteral("/win64");
inline const QString Wasm = Repo + QStringLiteral("/wasm");
inline const QString Packages = QStringLiteral("C:/MSFS/Packages");
} // namespace Fake

// A machine of its own in a temporary folder: "C:/x" is "<root>/C/x".
class FakeRoot
{
public:
    FakeRoot();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString real(const QString &windowsPath) const;

    bool file(const QString &windowsPath, const QByteArray &content = "x") const;
    bool dir(const QString &windowsPath) const;
    bool exists(const QString &windowsPath) const;
    QByteArray read(const QString &windowsPath) const;

    Installer::InstallerEnvironment environment() const { return Installer::InstallerEnvironment(root()); }
    // Every file and folder under the root with its content, to show that an
    // operation changed nothing.
    QMap<QString, QByteArray> snapshot() const;

    // The demo machine of the repository (tests/installer/demo-root), copied in.
    bool loadDemo() const;
    static QString demoSource();

    // Pieces of a machine.
    bool servicePresent() const;
    // The repository's package of a Microsoft Flight Simulator build (0 or 1).
    bool msfsPackage(int simulator, const QByteArray &module = "wasm module") const;
    // A UserCfg.opt for the build and store naming the packages folder, which is made.
    bool msfsInstall(int simulator, int store, const QString &packages = Fake::Packages) const;
    QString msfsDataFolder(int simulator, int store) const;
    // The X-Plane build and its Qt files in the win64 repository.
    bool xplaneRepository(const QString &build = QStringLiteral("VePluginXP11.dll"),
                          const QByteArray &content = "xp plugin") const;
    // An X-Plane folder with "X-Plane.exe" and "Resources/plugins".
    bool xplaneFolder(const QString &folder) const;

private:
    QTemporaryDir m_dir;
};

// The log lines written while it lives, without time stamps.
class LogCapture : public QObject
{
    Q_OBJECT

public:
    LogCapture();
    ~LogCapture() override;

    QStringList lines;           // "[INFO ] text", "[ERROR] text"
    QStringList messages() const; // texts without their tag
    QStringList errors() const;   // texts of the ERROR lines
    bool has(const QString &message) const { return messages().contains(message); }
    void clear() { lines.clear(); }
};

// A state of a row, compared in tests as one value.
struct RowState
{
    QString text;
    QString location;
    QString status;
    bool checked = false;
    bool operator==(const RowState &other) const = default;
};
RowState rowState(const Installer::TreeNode *row);
char *toString(const RowState &state);

// A case's machine, for tables of cases.
using Setup = std::function<bool(const FakeRoot &)>;
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(QList<RowState>)

// One module on a fake machine, its rows under a group row of their own.
template <typename Module>
struct ModuleMachine
{
    FakeRoot root;
    Installer::InstallerEnvironment env = root.environment();
    LogCapture log;
    std::unique_ptr<Installer::TreeNode> group = std::make_unique<Installer::TreeNode>(nullptr, nullptr);
    Module module{env};

    void detect() { module.detect(group.get()); }
    QList<RowState> rows() const
    {
        QList<RowState> out;
        for (const auto &entry : module.entries())
            out << rowState(entry.row);
        return out;
    }
    Installer::TreeNode *row(int index) const { return module.entries().at(index).row; }
};
