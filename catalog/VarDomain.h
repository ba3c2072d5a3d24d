#pragma once

#include <QtGlobal>

// A domain of variable names: the prefix a client writes before a name and the
// provider code that travels on the wire in its place.
struct VarDomain
{
    qint32 code;
    const char *provider;
    const char *prefix;
};

// Rows in the order the registry tries the prefixes; the first match wins.
inline constexpr VarDomain VarDomains[] = {
    {2, "Monitoring", "mon:"},
    {3, "Universal", "var:"},
    {4, "User", "user:"},
    {5, "FSUIPC", "fsuipc:"},
    {6, "FS SimConnect Event IDs", "scevent:"},
    {7, "FS SimConnect Variables", "scvar:"},
    {8, "XPlane Command", "xpcmd:"},
    {9, "XPlane DataRef", "xpdr:"},
};

// The prefix of a provider code, or "" for a code without a domain.
inline const char *varDomainPrefix(int code)
{
    for (const VarDomain &domain : VarDomains)
        if (domain.code == code)
            return domain.prefix;
    return "";
}
