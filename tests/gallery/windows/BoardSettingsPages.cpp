// The board network and tag pages as a board window fills them from the
// blocks an Ethernet board reports.
#include "gallery/Gallery.h"

#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetEthRemote.h"
#include "service/ui/WidgetTagUser.h"

VE_GALLERY_WINDOW(WidgetEthLocal)
{
    WidgetEthLocal page;
    page.showBlock(QByteArray::fromHex("0100" "0004a3112233" "c0a8010a" "ffffff00" "c0a80101" "08080808" "01010101"));
    shots.shoot(&page, QStringLiteral("WidgetEthLocal"));
}

VE_GALLERY_WINDOW(WidgetEthRemote)
{
    WidgetEthRemote page;
    page.showBlock(QByteArray::fromHex("01c0a80102" "00" "a916"));
    shots.shoot(&page, QStringLiteral("WidgetEthRemote"));
}

VE_GALLERY_WINDOW(WidgetTagUser)
{
    WidgetTagUser page;
    QByteArray block("Overhead panel Nº1");
    block.append(QByteArray(32 - block.size(), '\0'));
    page.showBlock(block);
    shots.shoot(&page, QStringLiteral("WidgetTagUser"));
}
