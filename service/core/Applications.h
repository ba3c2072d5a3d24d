#pragma once

#include <QObject>
#include <QString>

class AppNetTcpVarClient;
class Logger;
class TreeNode;

// The programs the service talks to: the variable-client link to a plug-in.
class Applications : public QObject
{
    Q_OBJECT

public:
    Applications(const QString &parentPath, TreeNode *base, QObject *parent = nullptr);
    ~Applications() override;

    void start();
    void stop();

    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }
    AppNetTcpVarClient *client() const { return m_client; }

private:
    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    AppNetTcpVarClient *m_client = nullptr;
};
