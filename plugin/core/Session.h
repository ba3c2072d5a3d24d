#pragma once

#include <QString>
#include <QThread>

#include <atomic>

class Logger;

// The plug-in's idle session loop: a thread that only reports its life.
class Session : public QThread
{
    Q_OBJECT

public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    void stop() { m_stop = 1; }

    const QString name = QStringLiteral("Velmora/Session");

protected:
    void run() override;

private:
    Logger *m_logger;
    std::atomic<quint8> m_stop{0};
};
