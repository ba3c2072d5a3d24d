/*
 * The backend is chosen once, on first call; the released pointer is never deleted.
 */
#include "platform/HidBackend.h"

#include "platform/TestHooks.h"

HidBackend *HidBackend::instance()
{
    static HidBackend *const backend = [] {
        const QString folder = TestHooks::hidSimDir();
        return (folder.isEmpty() ? createHidraw() : createSimulated(folder)).release();
    }();
    return backend;
}
