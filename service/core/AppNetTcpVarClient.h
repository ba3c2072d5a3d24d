#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>

class Logger;
class NetTcpVarClient;
class TreeNode;
class VarClient;

// Runs the variable-client link on a thread of its own, shows its state on the
// "Plugin TCP Client" row once a second and applies new link settings.
class AppNetTcpVarClient : public QThread
{
    Q_OBJECT

public:
    AppNetTcpVarClient(const QString &parentPath, TreeNode *base, QObject *parent = nullptr);
    ~AppNetTcpVarClient() override;

    void stop();
    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }

    // The settings dialog the row's action opens; the main window provides it.
    using SettingsDialog = void (*)();
    static void setSettingsDialog(SettingsDialog dialog);

    // The link settings were saved: every client thread stops its link, waits
    // for it to finish and starts it again with them, at its next turn.
    static void reloadSettings();

public slots:
    void slotAction(quint8 action);

protected:
    void run() override;

private:
    void applySettings();
    void updateStatus(bool force);

    QString m_path;
    Logger *m_logger;
    VarClient *m_client;
    TreeNode *m_node;
    std::atomic<quint8> m_stop{0};
    int m_settingsSeen = 0;
    QElapsedTimer m_statusTimer;
    quint64 m_activeMs = 0;
    quint16 m_loopPause = 500;
    NetTcpVarClient *m_link = nullptr;
};
