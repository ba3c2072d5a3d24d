// The settings dialog as it opens on a fresh settings file.
#include "gallery/Gallery.h"

#include "service/ui/DlgConfig.h"

VE_GALLERY_WINDOW(DlgConfig)
{
    DlgConfig dialog;
    shots.shoot(&dialog, QStringLiteral("DlgConfig"));
}
