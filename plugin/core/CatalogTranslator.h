#pragma once

#include <QtGlobal>

// A plug-in's translation of the universal catalogue into its simulator's
// terms, by catalogue id. Called only by the "var:" provider, with the request
// mutex held.
class CatalogTranslator
{
public:
    virtual ~CatalogTranslator() = default;

    // The value in the catalogue row's type and size, or null when the id has
    // nothing to read. The caller copies it at once.
    virtual const quint8 *read(quint16 id) = 0;
    // value: the row's size of bytes as the request carried them (unaligned,
    // little-endian). True when a binding took the id.
    virtual bool write(quint16 id, const quint8 *value) = 0;
};
