#pragma once

#include <QObject>
#include <QString>

class Logger;
class Services;
class TreeNode;

// The root of the service's component tree. The main window creates and starts
// it when it is built, and stops and deletes it when it is destroyed.
class Velmora : public QObject
{
    Q_OBJECT

public:
    explicit Velmora(QObject *parent = nullptr);
    ~Velmora() override;

    void start();
    void stop();

    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }

private:
    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    Services *m_services = nullptr;
};
