#pragma once

#include "installer/InstallerEnvironment.h"

#include <QString>

class Logger;

namespace Installer {

class TreeNode;

// Starts the service program VeService when the user logs on, by the value
// "Velmora Service" in the user's Run list. Its row sits under "Software Packages:".
class ServiceAutostart
{
public:
    explicit ServiceAutostart(const InstallerEnvironment &env);

    static const QString ValueName;
    QString programPath() const;
    // The value's data: the program path with backslashes, in double quotes.
    QString runValueData() const;

    bool isRegistered() const;
    void writeRunValue();
    void detect(TreeNode *group);
    void install();
    void uninstall();

    TreeNode *row() const { return m_row; }

private:
    void updateStatus();

    Logger *m_log;
    const InstallerEnvironment &m_env;
    TreeNode *m_row = nullptr;
};

} // namespace Installer
