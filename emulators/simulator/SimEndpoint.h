#pragma once

#include <QString>

// Where the simulator stand-in listens: VE_TEST_SIM_ENDPOINT when set, else
// the address the running stand-in announced in a file of the temp folder.
namespace SimEndpoint {

QString announceFile();
bool parse(const QString &text, QString &host, quint16 &port);
void announce(const QString &host, quint16 port);
void withdraw();
// Finds the stand-in; false with a message when none runs.
bool find(QString &host, quint16 &port, QString &error);

} // namespace SimEndpoint
