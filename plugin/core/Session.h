#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class Logger;

// The plug-in's idle session loop: a thread that only reports its life.
class Session : public QThread
{
    Q_OBJECT

public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    void stop();

    const QString name = QStringLiteral("Velmora/Session");

protected:
    void run() override;

private:
    Logger *m_logger;
    QMutex m_lock;   // guards m_stop
    QWaitCondition m_stopped;
    bool m_stop = false;
};
