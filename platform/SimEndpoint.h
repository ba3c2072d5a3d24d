#pragma once

#include <QString>

// Where the simulator stand-in listens: VE_TEST_SIM_ENDPOINT when set, else
// the address the running stand-in announced in a file of the temp folder.
// The stand-in's own client libraries (SimConnect, FSUIPC) find it this way.
namespace SimEndpoint {

QString announceFile();
bool parse(const QString &text, QString &host, quint16 &port);
void announce(const QString &host, quint16 port);
void withdraw();
// Finds the stand-in; false with a message when none runs.
bool find(QString &host, quint16 &port, QString &error);
// Finds the stand-in and opens a blocking loopback stream to it that starts
// with `magic` (u32, little-endian), naming the kind of connection. Reads and
// writes on it time out after `timeoutMs`. -1 when none runs or it refuses.
int connectStream(quint32 magic, int timeoutMs);

} // namespace SimEndpoint
