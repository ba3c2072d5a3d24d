#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

// The module a simulator runs for the plug-in's script channel: it reads
// 10-byte command records {u16 command, i32 value, u32 result} from the
// request area, logs them, and answers status commands in the response area.
class SimScriptModule
{
public:
    static constexpr int kRecordSize = 10;
    static constexpr const char *kRequestArea = "velmora.fsscript.request";
    static constexpr const char *kResponseArea = "velmora.fsscript.response";

    SimScriptModule();

    static QString commandName(int command);        // empty outside 1..268
    static int command(const QString &nameOrNumber); // 0 when unknown
    static bool isStatus(int command);

    bool present = true;
    bool autoAnswer = true;

    void setStatus(int command, std::uint32_t value) { m_status[command] = value; }
    // Logs a request; returns the answer record to write, or an empty array.
    QByteArray request(const QByteArray &record);
    QByteArray answer(int command) const;
    const QStringList &log() const { return m_log; }
    void clearLog() { m_log.clear(); }

private:
    QHash<int, std::uint32_t> m_status;
    QStringList m_log;
};
