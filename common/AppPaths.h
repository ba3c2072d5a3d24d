#pragma once

#include <QString>

// Where the programs keep their files. Each program makes its own folder (bin/)
// its working folder at start, so these paths are relative to it: the data and
// resources folders lie beside bin/, as in an installed or a built tree.
namespace AppPaths {

QString dataDir();      // "../data"
QString configDir();    // "../data/config"
QString logDir();       // "../data/log"
QString configurationsDir(); // "../data/services/configurations"
QString devicesDir();   // "<configurationsDir>/devices"
QString scriptsDir();   // "<configurationsDir>/scripts"
QString resourcesDir(); // "../resources"

// "<configDir>/<program>.ini"
QString configFile(const QString &program);
// "<logDir>/<program>.log"
QString logFile(const QString &program);
// "<resourcesDir>/<name>"
QString resourceFile(const QString &name);

} // namespace AppPaths
