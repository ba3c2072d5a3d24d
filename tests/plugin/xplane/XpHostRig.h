#pragma once

// The X-Plane host stand-in running the built plug-in in a private copy of the
// built tree: its control connection, the plug-in's variable port and its log.
// Every test ends by checking that no X-Plane call left the host's thread.
#include "emulators/xplane/XpHostControl.h"
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"
#include "support/VarProtocolClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

inline quint16 xpFreePort()
{
    return TestPorts::freePort();
}

// The text of a log line after its time stamp and tag.
inline QString xpLogMessage(const QString &line)
{
    static const QRegularExpression prefix(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[[A-Z ]{5}\\] "));
    QString text = line;
    return text.remove(prefix);
}

struct XpHostRig
{
    static constexpr const char *LogFile = "xplane/Resources/plugins/VePlugin/VePluginXP11.log";
    static constexpr const char *ConfigFile = "xplane/Resources/plugins/VePlugin/VePluginXP11.ini";

    TestTree tree;
    ChildProcess host;
    XpHostControl control;
    quint16 port = xpFreePort();
    quint16 controlPort = 0;

    QString xplaneRoot() const { return tree.path(QStringLiteral("xplane")); }

    // Starts the host; true once the plug-in is enabled and its port serves.
    bool start(bool manual = true, const QString &tmpDir = QString())
    {
        if (!launch(manual, tmpDir) || !host.waitForOutput(QStringLiteral("control port "), 15000))
            return false;
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("control port (\\d+)")).match(host.output());
        controlPort = quint16(match.captured(1).toUInt());
        if (!controlPort || !control.connectTo(controlPort))
            return false;
        VarProtocolClient probe;
        QDeadlineTimer deadline(10000);
        while (!probe.connectTo(port, QStringLiteral("127.0.0.1"), 500)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    bool launch(bool manual = true, const QString &tmpDir = QString())
    {
        if (!tree.isValid() || !port)
            return false;
        host.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        host.setEnv(QStringLiteral("TMPDIR"), tmpDir.isEmpty() ? tree.root() : tmpDir);
        QStringList args{QStringLiteral("--plugin"), tree.program(QStringLiteral("VePluginXP11.xpl")),
                         QStringLiteral("--root"), xplaneRoot(), QStringLiteral("--control"), QStringLiteral("0")};
        if (manual)
            args << QStringLiteral("--manual");
        return host.start(tree.program(QStringLiteral("xplanehost")), args, tree.root());
    }

    // X-Plane calls made off the host's thread so far ("0").
    QString offThread() { return control.value(QStringLiteral("status"), QStringLiteral("offthread")); }

    bool connect(VarProtocolClient &client) { return client.connectTo(port); }

    bool run(int passes = 1) { return control.command(QStringLiteral("run %1").arg(passes)); }
    bool dataRef(const QString &line) { return control.command(QStringLiteral("dataref ") + line); }
    QString value(const QString &dataRef) { return single(QStringLiteral("dataref get ") + dataRef); }
    QString single(const QString &line)
    {
        QStringList out;
        return control.command(line, &out) && out.size() == 1 ? out.first() : QString();
    }
    // A counter of "dataref info" or "command info".
    long count(const QString &what, const QString &name, const QString &key)
    {
        const QStringList fields = single(what + QStringLiteral(" info ") + name).split(QLatin1Char(' '));
        const qsizetype at = fields.indexOf(key);
        return at >= 0 && at + 1 < fields.size() ? fields[at + 1].toLong() : -1;
    }
    long onces(const QString &command) { return count(QStringLiteral("command"), command, QStringLiteral("onces")); }

    QStringList logMessages()
    {
        QFile log(tree.path(QString::fromLatin1(LogFile)));
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList messages;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            messages << xpLogMessage(line);
        return messages;
    }
};
