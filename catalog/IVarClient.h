#pragma once

class IVarNode;
class VarNode;

// The variable registry as modules loaded at run time see it (through
// instanceVarClient). The order of the operations must never change.
class IVarClient
{
public:
    virtual ~IVarClient() = default;
    virtual VarNode *getVarNode(const char *name, bool subscribe) = 0;
    virtual bool isConnected() = 0;
    virtual void setConnected(bool connected) = 0;
};
