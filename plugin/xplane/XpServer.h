#pragma once

#include <QString>

class Logger;
class XpInstructorManager;
namespace XpCommands { class Manager; }
namespace XpDataRefs { class Manager; }

// What X-Plane's flight loop drives: on every callback the command pass, then
// the dataref pass, then the instructor-data pass. Runs on X-Plane's thread
// only; one exists from enable to disable, the managers it drives outlive it.
class XpServer
{
public:
    XpServer();

    // Takes (and so makes) the three manager singletons.
    void start();
    // One flight-loop pass; nothing before start.
    void process();
    void stop();

    const QString name = QStringLiteral("Velmora/XpServer");

private:
    Logger *m_logger;
    XpCommands::Manager *m_commands = nullptr;
    XpDataRefs::Manager *m_dataRefs = nullptr;
    XpInstructorManager *m_instructor = nullptr;
};
