#pragma once

#include <QtGlobal>

class FrameBuffer;

// One variable domain of the variable server, named on the wire by its
// provider code. Called only by the server, with the request mutex held.
class IVarServer
{
public:
    virtual ~IVarServer() = default;

    // name: the NUL-terminated text after the domain prefix. Looks the name up,
    // registering it when the provider takes new names; on success appends the
    // 7-byte find result to the reply.
    virtual bool find(const char *name, FrameBuffer *reply) = 0;
    virtual void list(quint16 start, FrameBuffer *reply) {}
    // Takes the variable's value from the request at its cursor. False when the
    // value's size is unknown (an id never given) or the value does not lie
    // inside the frame: the rest of the request cannot be taken apart.
    virtual bool write(quint16 id, FrameBuffer *request) = 0;
    // Appends the variable's value. False when the id was never given or the
    // value does not fit the reply.
    virtual bool read(quint16 id, FrameBuffer *reply) = 0;
    // Runs once after every read or write request, when the items are done.
    virtual void process() {}
};
