#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QList>

// Cases that every variable server (each plug-in build) answers alike.
namespace VarProtocolCases {

QByteArray hex(const char *text);
// The bytes of a frame with its length header in front.
QByteArray rawFrame(const QByteArray &opcodeAndBody);

// Frames that cannot be held or taken apart: they end their connection
// (closes) or their request (answered with reply). The cases expect the user
// variable "a;int8" to exist as id 1.
struct BadFrame
{
    const char *name;
    QByteArray bytes;
    bool closes;
    QByteArray reply;
};
QList<BadFrame> badFrames();

// Sends one bad frame to the server on port and checks its answer, and that
// another client is served throughout. A Qt Test check: it fails the
// running test function.
void checkBadFrame(quint16 port, const QByteArray &bytes, bool closes, const QByteArray &reply);

} // namespace VarProtocolCases
