#pragma once

#include "service/devices/DevDriver.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DevBoardHandle;
class DevDriver;
class LuaWidgetEditor;
class QTabWidget;
class WidgetEthLocal;
class WidgetEthRemote;
class WidgetTagUser;

// The pages every board window shares beside its own content: the settings
// page (local Ethernet, remote endpoint, user tag) and the device-events page.
// A window makes one as its child, gives it its panels and calls attach().
// The six settings slots move values between the panels and the driver's
// blocks; a save changes only the bytes its panel edits (the MAC, the 8-byte
// remote block's reserved byte and tag bytes 32 on stay as the board gave
// them) and marks the block for the next poll. Everything reaches the board
// through its handle: no call blocks the GUI thread, and a board that went
// away makes the pages do nothing. A save says what became of it: stored, not
// stored as the board is gone, or not stored as its panel never showed the
// board's values (it would have sent the panel's blank fields).
class DevConfigPages : public QObject
{
    Q_OBJECT

public:
    struct Pages
    {
        WidgetEthLocal *ethLocal = nullptr;
        WidgetEthRemote *ethRemote = nullptr;
        WidgetTagUser *tagUser = nullptr;
        QTabWidget *tabWidget = nullptr;
        LuaWidgetEditor *luaEvent = nullptr;
    };
    // What Save on the device-events page stores after loading the script;
    // the default stores the device-events script of a catalogue panel.
    using SaveJob = std::function<void(DevDriver &)>;

    DevConfigPages(DevBoardHandle *handle, const Pages &pages, QObject *parent = nullptr);
    // Leaves window mode.
    ~DevConfigPages() override;

    // The device-events template the editor's New button puts in place.
    static QString eventTemplate();
    static const QString &restartNotice();
    static const QString &acceptedNotice();
    static const QString &goneNotice();
    static const QString &notReadNotice();
    // The settings notices of every board window: a box titled with the
    // board's name that stays on top of the windows.
    static void showNotice(const QString &board, const QString &text);

    void setSaveJob(SaveJob job) { m_saveJob = std::move(job); }
    // Binds the pages to the board: window mode, the three refreshes, the
    // first tab, and the editor with the board's script.
    void attach();

public slots:
    void widgetEthLocalOnRefresh();
    void widgetEthLocalOnSave();
    void widgetEthRemoteOnRefresh();
    void widgetEthRemoteOnSave();
    void widgetTaguserOnRefresh();
    void widgetTaguserOnSave();
    void slotEventScriptLoad(const QString &luaScript);
    void slotEventScriptSave(const QString &luaScript);

private:
    // Fills the panel from the driver's block once the board gave it (at
    // once when it has, or a save of it waits to be written); `show` is false
    // for a block the panel cannot show.
    void requestBlock(DevDriver::SettingsBlockKind which, std::function<bool(const QByteArray &)> show);
    // Applies `edit` to the driver's block on the board's thread and stores
    // it, then tells the user `stored` or why it was not.
    void updateBlock(DevDriver::SettingsBlockKind which, std::function<bool(QByteArray &)> edit,
                     const QString &stored);
    void setWindowMode(bool on);

    QPointer<DevBoardHandle> m_handle;
    QString m_name;
    Pages m_pages;
    SaveJob m_saveJob;
    // By SettingsBlockKind: the panel shows the board's values; the block is
    // asked for until the board has given it.
    bool m_shown[DevDriver::SettingsBlockKinds] = {};
    bool m_waiting[DevDriver::SettingsBlockKinds] = {};
};
