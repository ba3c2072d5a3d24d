#pragma once

#include "service/devices/DevEval.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class DevDriver;
class DevJobQueue;
class TreeNode;

// The one object a window holds for its board. It lives on the GUI thread,
// from the board's connection to the connection's end, and never blocks:
// - post() hands a job to the board's thread, which runs it before its next
//   poll step with the board's driver (cast it to the model's Driver);
// - request() does the same and brings the job's result back to the GUI thread,
//   to a callback that runs only while its receiver still exists;
// - what the board's evaluator shows comes back as the signals below. Values
//   and texts are kept per control, latest only, until the GUI thread takes
//   them, so a noisy input costs the GUI one delivery per turn of its event
//   loop however often the board reports it; values of the kinds the
//   evaluator calls events (DevEval::isViewEvent) are all kept, in order.
// Each board connection makes one as a child of its tree row (DevBoardHandle::of
// finds it); the row's actions go through slotAction. A window holds the
// handle in a QPointer and closes when signalClosed comes (the board went away).
//
//     handle->post([](DevDriver &d) { static_cast<Driver &>(d).eval()->setViewAttached(true); });
//     handle->request<QString>([](DevDriver &d) { return d.getConfigFileName(); }, this,
//                              [this](const QString &file) { showFile(file); });
class DevBoardHandle : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void(DevDriver &)>;

    explicit DevBoardHandle(QObject *parent = nullptr);
    ~DevBoardHandle() override;

    // The handle of a board's tree row; null for other rows. A bus slave's
    // handle is a child of its master's (whose row is the slave row's base).
    static DevBoardHandle *of(TreeNode *row);
    // The row of a slave's handle, while its board is attached.
    void setRow(TreeNode *row);

    // The board's name ("Ondrel v1.00"); empty before a board is attached.
    QString name() const;
    // True from attach() to detach(): jobs are taken.
    bool isOpen() const;

    // False when the board is gone; the job is then dropped.
    bool post(Job job);

    template <typename T>
    bool request(std::function<T(DevDriver &)> job, QObject *receiver, std::function<void(const T &)> done)
    {
        QPointer<QObject> guard(receiver);
        return post([this, job = std::move(job), guard, done = std::move(done)](DevDriver &driver) {
            T result = job(driver);
            QMetaObject::invokeMethod(
                this, [guard, done, result] { if (guard) done(result); }, Qt::QueuedConnection);
        });
    }

    // request() of what the driver has only once it read it from the board: a
    // job that has nothing yet is asked again shortly, for as long as the
    // receiver lives and the board is there.
    template <typename T>
    bool requestOnceRead(std::function<std::optional<T>(DevDriver &)> job, QObject *receiver,
                         std::function<void(const T &)> done)
    {
        QPointer<DevBoardHandle> self(this);
        return request<std::optional<T>>(job, receiver, [self, job, receiver, done](const std::optional<T> &result) {
            if (result) {
                done(*result);
                return;
            }
            QTimer::singleShot(ReadPollMsecs, receiver, [self, job, receiver, done] {
                if (self)
                    self->requestOnceRead(job, receiver, done);
            });
        });
    }

    // Board's thread (the connection): binds the handle to a new driver and its
    // evaluator's view, and lets it go before the driver is deleted.
    void attach(DevDriver *driver);
    void detach();

signals:
    void signalViewValue(qint32 kind, quint16 index, const DevViewValue &value);
    void signalViewText(qint32 kind, quint16 index, const QString &text);
    void signalDataReadWrite(double read, double write, bool valid);
    void signalScriptResult(bool valid, const QString &text);
    void signalScriptDebug(bool valid, const QString &text);
    void signalClosed();

public slots:
    // A tree row's action: the driver's slotAction, on the board's thread.
    void slotAction(quint8 action);

private:
    static constexpr int ReadPollMsecs = 100;

    struct Pending
    {
        enum What { Value, Text, ReadWrite, Result, Debug };
        What what;
        qint32 kind;
        quint16 index;
        DevViewValue value;
        QString text;
        bool valid;
    };

    // Board's thread: keeps a report for the GUI; a control's latest value or
    // text replaces the one not yet taken.
    void keep(Pending pending, bool latestOnly);
    // GUI thread: emits what was kept.
    void deliver();

    mutable QMutex m_mutex; // guards m_queue, m_driver, m_name, m_connections, m_row
    std::shared_ptr<DevJobQueue> m_queue;
    TreeNode *m_row = nullptr;
    DevDriver *m_driver = nullptr;
    QString m_name;
    QList<QMetaObject::Connection> m_connections;

    QMutex m_mailMutex; // guards m_pending, m_slots, m_deliveryPosted
    QList<Pending> m_pending;
    QHash<quint64, qsizetype> m_slots;
    bool m_deliveryPosted = false;
};
