// The settings dialog: its form, the defaults it shows and writes, what Save
// and Cancel leave in the INI file, and the link restarting on Save only after
// its old thread finished.
#include "support/FormCheck.h"

#include "common/Config.h"
#include "service/core/AppNetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/ui/DlgConfig.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>

#include <functional>
#include <memory>

namespace {

// True when the peer has closed the connection: every byte it sent is read
// and the end of the stream is there, or the peer reset it.
bool peerClosed(QTcpSocket *socket)
{
    // The state check comes first because once Qt has closed the socket its descriptor is no
    // longer valid for the raw recv below.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return true;   // Qt saw the end already (its event loop ran) and closed it
    char buffer[4096];
    for (;;) {
        // Raw non-blocking recv on the descriptor drains whatever the kernel holds past Qt's own
        // buffer. A positive count loops to read more. Zero means end of stream. A reset means the
        // peer is gone. Any other error, such as nothing pending yet, counts as still open.
        const ssize_t n = ::recv(int(socket->socketDescriptor()), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false;
    }
}

// A file that cannot be opened reads as an empty array, so a missing INI compares equal to an
// empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dialog the tree row's action opens: the test's script runs while it is shown.
std::function<void(DlgConfig &)> script;
void scriptedDialog()
{
    DlgConfig dialog;
    // A zero-delay timer fires only once exec has started its event loop, so the script acts on
    // the shown modal dialog. The script must press Save or Cancel, or exec never returns.
    QTimer::singleShot(0, &dialog, [&dialog] { script(dialog); });
    dialog.exec();
}

} // namespace

class TstDlgConfig : public QObject
{
    Q_OBJECT

private slots:
    // Each test function, and each data row, gets a new INI name under the temporary folder.
    // Values written by one test are then never read by the next, which the defaults test depends
    // on.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("VeService-%1.ini").arg(++m_count));
        Config::instance()->fileName = m_ini;
    }

    void form()
    {
        DlgConfig dialog;
        // FormCheck::check returns one text per mismatch between the dialog's object tree and the
        // expected names, classes, parents and grid cells, so an empty list means the form
        // matches.
        const QStringList wrong = FormCheck::check(
            &dialog,
            {
                {"DlgConfig", "QDialog", nullptr},
                {"gridLayout_2", "QGridLayout", "DlgConfig"},
                {"gridLayout", "QGridLayout", "gridLayout_2", 1, 0},
                {"lbLogger_Level", "QLabel", "gridLayout", 0, 0},
                {"cbLogger_Level", "QComboBox", "gridLayout", 0, 1},
                {"lbNetTcpVarClient_HostName", "QLabel", "gridLayout", 1, 0},
                {"edNetTcpVarClient_HostName", "QLineEdit", "gridLayout", 1, 1},
                {"lbNetTcpVarClient_HostPort", "QLabel", "gridLayout", 2, 0},
                {"sbNetTcpVarClient_HostPort", "QSpinBox", "gridLayout", 2, 1},
                {"lbMessage", "QLabel", "gridLayout_2", 3, 0},
                {"horizontalLayout", "QHBoxLayout", "gridLayout_2", 4, 0},
                {"btnSave", "QPushButton", "horizontalLayout"},
                {"btnCancel", "QPushButton", "horizontalLayout"},
            },
            {QStringLiteral("btnOk"), QStringLiteral("buttonBox")});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configurations:"));
        QCOMPARE(dialog.size(), QSize(400, 300));
        QCOMPARE(dialog.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(dialog.font().pointSize(), 10);
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cbLogger_Level"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // Order matters as well as content: the combo's items are compared index by index.
        QCOMPARE(items, QStringList({"all", "trace", "debug", "info", "warning", "error", "fatal", "off"}));
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("sbNetTcpVarClient_HostPort"))->maximum(), 65535);
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("sbNetTcpVarClient_HostPort"))->minimum(), 0);
        auto *note = dialog.findChild<QLabel *>(QStringLiteral("lbMessage"));
        QCOMPARE(note->text(), QStringLiteral("* After configuration, please restart this program."));
        QCOMPARE(note->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(note->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lbLogger_Level"))->alignment() & Qt::AlignRight);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btnSave"))->text(), QStringLiteral("&Save"));
    }

    // A file without the keys: the dialog shows the defaults and has written
    // them before anything is saved.
    void missingKeysShowAndWriteTheDefaults()
    {
        DlgConfig dialog;
        // Opened on a fresh INI, so these values can only come from the dialog's defaults.
        QCOMPARE(combo(dialog)->currentText(), QStringLiteral("trace"));
        QCOMPARE(host(dialog)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(port(dialog)->value(), 6801);
        // Read straight after construction, before any button is pressed, to show the defaults
        // were written by opening alone.
        const QByteArray written = fileBytes(m_ini);
        QVERIFY(written.contains("Logger.Level=trace"));
        QVERIFY(written.contains("NetTcpVarClient.HostName=127.0.0.1"));
        QVERIFY(written.contains("NetTcpVarClient.HostPort=6801"));
    }

    void saveWritesWhatIsShown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("portTyped");
        QTest::newRow("warning") << "warning" << "warning" << 7000;
        // The combo matches the stored text exactly, case included.
        QTest::newRow("capitals") << "WARNING" << "all" << 7000;
        // Port 0 is the spin box minimum, so it must survive the round trip as 0 and not be
        // treated as unset.
        QTest::newRow("port 0") << "off" << "off" << 0;
    }

    void saveWritesWhatIsShown()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(int, portTyped);
        // Stored before the dialog is built, since the combo takes its selection when the dialog
        // is constructed.
        Config::instance()->setString(QStringLiteral("Logger.Level"), stored);
        DlgConfig dialog;
        QCOMPARE(combo(dialog)->currentText(), shown);
        host(dialog)->setText(QStringLiteral("sim-pc"));
        port(dialog)->setValue(portTyped);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
        // Save both writes and closes the dialog.
        QVERIFY(!dialog.isVisible());
        // The file holds what the combo showed. In the "capitals" row, "WARNING" is replaced by
        // "all".
        QCOMPARE(Config::instance()->getString(QStringLiteral("Logger.Level"), QString()), shown);
        QCOMPARE(Config::instance()->getString(QStringLiteral("NetTcpVarClient.HostName"), QString()),
                 QStringLiteral("sim-pc"));
        // The default of -1 tells a missing key apart from a stored port 0.
        QCOMPARE(Config::instance()->getInt(QStringLiteral("NetTcpVarClient.HostPort"), -1), portTyped);
    }

    void cancelLeavesTheFileAsItWas()
    {
        Config::instance()->setString(QStringLiteral("NetTcpVarClient.HostName"), QStringLiteral("10.0.0.9"));
        DlgConfig dialog;
        // The snapshot is taken after construction, because opening the dialog may itself write
        // defaults. Only what Cancel does is under test.
        const QByteArray opened = fileBytes(m_ini);
        combo(dialog)->setCurrentText(QStringLiteral("error"));
        host(dialog)->setText(QStringLiteral("elsewhere"));
        port(dialog)->setValue(1);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // Compared byte for byte, so even a rewrite with the same values but a different order
        // would fail.
        QCOMPARE(fileBytes(m_ini), opened);
    }

    // Save from the tree row's action restarts the link: its old connection
    // has ended (its thread finished) when the new one reaches the new port.
    // Cancel leaves the link where it is.
    void saveRestartsTheLinkAfterTheOldThreadFinished()
    {
        QTcpServer first, second;
        // Port 0 lets the system choose a free port for each server.
        QVERIFY(first.listen(QHostAddress::LocalHost, 0));
        QVERIFY(second.listen(QHostAddress::LocalHost, 0));
        // The link's port is set before start, so its first connection must arrive at the first
        // server.
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), first.serverPort());
        TreeNode base(nullptr);
        auto client = std::make_unique<AppNetTcpVarClient>(QStringLiteral("Velmora/Services/Applications"), &base);
        client->start();
        QVERIFY(first.waitForNewConnection(10000));
        // actionConfig now runs scriptedDialog in place of the real dialog, so the script drives
        // it.
        AppNetTcpVarClient::setSettingsDialog(scriptedDialog);

        script = [&second](DlgConfig &dialog) {
            port(dialog)->setValue(second.serverPort());
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        };
        client->node()->actionConfig();
        // No connection to the second server within 1.5 s means Cancel did not restart the link.
        QVERIFY(!second.waitForNewConnection(1500));

        script = [&second](DlgConfig &dialog) {
            port(dialog)->setValue(second.serverPort());
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
        };
        client->node()->actionConfig();
        QVERIFY(second.waitForNewConnection(10000));
        // Every connection the link made to the old port is closed by now.
        QList<QTcpSocket *> old;
        // waitForNewConnection(0) only polls, so this loop gathers every connection the link made
        // to the first server, reconnects included, without blocking.
        for (first.waitForNewConnection(0); first.hasPendingConnections(); first.waitForNewConnection(0))
            old << first.nextPendingConnection();
        QVERIFY(!old.isEmpty());
        for (QTcpSocket *socket : old)
            QVERIFY(peerClosed(socket));
        // Cleared before stopping, so the tree action no longer opens the scripted dialog once
        // this test ends.
        AppNetTcpVarClient::setSettingsDialog(nullptr);
        client->stop();
        // Waits up to 10 s for the link's thread to finish before the client and its parent node
        // are destroyed.
        QVERIFY(client->wait(10000));
    }

private:
    // Finds widgets by object name; each helper gives nullptr if the form lacks that widget.
    static QComboBox *combo(DlgConfig &d) { return d.findChild<QComboBox *>(QStringLiteral("cbLogger_Level")); }
    static QLineEdit *host(DlgConfig &d) { return d.findChild<QLineEdit *>(QStringLiteral("edNetTcpVarClient_HostName")); }
    static QSpinBox *port(DlgConfig &d) { return d.findChild<QSpinBox *>(QStringLiteral("sbNetTcpVarClient_HostPort")); }

    QTemporaryDir m_dir;
    QString m_ini;
    int m_count = 0;
};

QTEST_MAIN(TstDlgConfig)
#include "tst_dlgconfig.moc"
