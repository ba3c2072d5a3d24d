#pragma once

#include "service/boards/ondrel/Channels.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class DevJobQueue;

namespace DevOndrel_v1_00 {

class Driver;

// What the board's windows know of it when they open: copied on the board's
// thread, handed to the GUI thread by value.
struct BoardView
{
    QString name;           // "Ondrel v1.00"
    QByteArray identity;    // the 58-byte identity block
    QByteArray userTag;
    QByteArray ethLocal;
    QByteArray ethRemote;
    bool hasEval = false;
    std::array<int, 10> counts{};   // by ControlKind; inputs and outputs in banks
    int userTagCount = 0;
    int ethLocalCount = 0;
    int ethRemoteCount = 0;
    QString eventScript;

    // Board's thread.
    static BoardView of(const Driver &driver);
    int count(ControlKind kind) const { return kind > 0 && kind < int(counts.size()) ? counts[kind] : 0; }
};

// The board as its windows reach it, on the GUI thread: jobs go to the board's
// thread (the driver's job queue), never waited for; what the evaluator
// reports comes back as the signals below. The windows hold it in a QPointer
// and close on signalClosed.
class BoardLink : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void(Driver &)>;

    explicit BoardLink(QObject *parent = nullptr) : QObject(parent) {}

    // False when the board is gone; the job is then dropped.
    virtual bool post(Job job) = 0;

    // A job whose result comes back to `done` on the GUI thread, while
    // `receiver` still exists.
    template <typename T>
    bool request(std::function<T(Driver &)> job, QObject *receiver, std::function<void(const T &)> done)
    {
        QPointer<QObject> guard(receiver);
        return post([guard, job = std::move(job), done = std::move(done)](Driver &driver) {
            T result = job(driver);
            // The application object outlives every window; the guard is read
            // on the GUI thread only.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [guard, done, result] { if (guard) done(result); },
                Qt::QueuedConnection);
        });
    }

    // The configuration window open on this board, if any (GUI thread).
    QPointer<QWidget> window;

signals:
    // A control's value (status, read, write) or text, by ControlKind and
    // channel index (bank * 8 + port for inputs and outputs).
    void signalViewValue(qint32 kind, quint16 index, qint32 status, double read, double write);
    void signalViewText(qint32 kind, quint16 index, const QString &text);
    // The control open in the script editor.
    void signalDataReadWrite(double read, double write, bool valid);
    void signalScriptResult(bool valid, const QString &text);
    void signalScriptDebug(bool valid, const QString &text);
    void signalClosed();
};

// The link of one driver: jobs through the driver's job queue (dropped once the
// driver has ended), reports from its evaluator, queued to the GUI thread.
// Made on the board's thread and handed to the GUI thread.
class DriverLink : public BoardLink
{
    Q_OBJECT

public:
    explicit DriverLink(Driver *driver);
    bool post(Job job) override;

private:
    Driver *m_driver;
    std::shared_ptr<DevJobQueue> m_queue;
};

} // namespace DevOndrel_v1_00
