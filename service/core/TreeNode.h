#pragma once

#include <QColor>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

// Columns of a row in the main window's component tree.
enum TreeColumn : int {
    TreeColumnItem = 0,
    TreeColumnTag = 1,
    TreeColumnAddress = 2,
    TreeColumnRxTx = 3,
    TreeColumnFail = 4,
    TreeColumnIO = 5,
    TreeColumnActive = 6,
    TreeColumnState = 7,
    TreeColumnIcon = 8,
};
Q_DECLARE_METATYPE(TreeColumn)

// One row of the component tree. It keeps the last value of each column and
// forwards every change to the main window through its three tree signals: they
// are the only way a worker thread reaches the window. A row may be made, changed
// and deleted on any thread.
class TreeNode : public QObject
{
    Q_OBJECT

public:
    enum Action : quint8 { ActionConfig = 0, ActionEdit = 1, ActionInfo = 2 };

    explicit TreeNode(TreeNode *base, QObject *parent = nullptr);
    ~TreeNode() override;

    // The main window records itself here when it is built; rows made from then
    // on connect to its slotTreeAppend, slotTreeRemove and slotTreeUpdate.
    static void setWindow(QObject *window);
    static QObject *window();

    static QString stateText(int state);
    static QString activeText(quint64 msecs);

    void setItem(const QString &text, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setTag(const QString &text, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setAddress(const QString &text, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setIcon(const QString &path, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setRxTx(int value, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setFail(int value, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setIO(int value, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setActive(quint64 msecs, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);
    void setState(int state, bool force = false, const QColor &fg = Qt::black, const QColor &bg = Qt::white);

    void actionConfig();
    void actionEdit();
    void actionInfo();

    TreeNode *base() const { return m_base; }

    // Set by the owner right after construction.
    quint8 configFlag = 0;
    quint8 editFlag = 0;
    quint8 infoFlag = 0;
    quint8 lockFlag = 1;

signals:
    void signalTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text);
    void signalTreeRemove(TreeNode *current);
    void signalTreeUpdate(TreeNode *current, TreeColumn column, const QString &text, const QColor &foreground,
                          const QColor &background);
    void signalAction(quint8 action);

private:
    template <typename T> bool change(T &member, const T &value, bool force);

    TreeNode *m_base;
    QPointer<QObject> m_window;
    QMutex m_mutex; // guards the column values below
    QString m_icon;
    QString m_item;
    QString m_tag;
    QString m_address;
    int m_rxTx = 0;
    int m_fail = 0;
    int m_io = 0;
    quint64 m_active = 0;
    int m_state = 0;
};
