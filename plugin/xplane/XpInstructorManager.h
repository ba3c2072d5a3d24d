#pragma once

#include <QString>

class Logger;

// The keeper of the instructor-station records, exchanged with X-Plane in its
// own flight-loop pass after the command and dataref passes. The records
// themselves are not kept yet: the pass has nothing to exchange.
class XpInstructorManager
{
public:
    // Made on first use, on X-Plane's thread at the first enable; never freed.
    static XpInstructorManager *instance();

    // The flight-loop pass, on X-Plane's thread.
    void process();

    const QString name = QStringLiteral("Velmora/Manager/Manager");

private:
    XpInstructorManager();

    Logger *m_logger;
};
