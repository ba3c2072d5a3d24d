#pragma once

#include <QByteArray>

// What a driver offers the settings page of its window: the settings blocks
// it keeps for the board (local Ethernet, remote endpoint, user tag), each
// exactly the payload of its board command (layouts in
// service/ui/BoardSettingsBlocks.h). A driver whose window carries the common
// pages implements this; the window reaches it only through the board's job
// queue, on the board's thread.
class DevBoardSettings
{
public:
    enum Block { EthLocal, EthRemote, UserTag };

    virtual ~DevBoardSettings() = default;

    virtual QByteArray settingsBlock(Block which) const = 0;
    // Replaces the block and marks it for writing back on the next running
    // step; a second call before that step only changes the bytes sent.
    virtual void setSettingsBlock(Block which, const QByteArray &bytes) = 0;
};
