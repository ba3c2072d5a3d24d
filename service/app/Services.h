#pragma once

#include <QObject>
#include <QString>

class Applications;
class Devices;
class Logger;
class Scripts;
class ScreenPos;
class TreeNode;

// The service's subsystems under the core, started in this order: applications
// (the variable-client link), devices, user scripts, window placement; stopped
// devices first, then window placement, scripts and applications last.
class Services : public QObject
{
    Q_OBJECT

public:
    Services(const QString &parentPath, TreeNode *base, QObject *parent = nullptr);
    ~Services() override;

    void start();
    void stop();

    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }

private:
    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    bool m_started = false;
    Applications *m_applications = nullptr;
    Devices *m_devices = nullptr;
    Scripts *m_scripts = nullptr;
    ScreenPos *m_screenPos = nullptr;
};
