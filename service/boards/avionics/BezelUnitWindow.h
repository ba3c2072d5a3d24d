#pragma once

#include "service/boards/pages/DevBoardWindow.h"
#include "service/boards/pages/DevConfigPages.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <initializer_list>

class DevBoardHandle;
class QLabel;
class QLineEdit;
struct DevViewValue;

// What the windows of the one-unit bezels (Dravel, Sornet) share: the board's
// identity in the header, the common settings and device-events pages, and the
// markers laid over the bezel's picture. A key's marker is green (enabled)
// while the key is held and red once released, and shows how many presses it
// has seen; a knob's marker shows the sum of its steps. The window reaches the
// board only through its handle and closes when the board goes away.
class BezelUnitWindow : public QDialog
{
    Q_OBJECT

public:
    // The widgets of a form that this class works with.
    struct Form
    {
        QLabel *uuid = nullptr;
        QLabel *date = nullptr;
        QLabel *serial = nullptr;
        QLabel *picture = nullptr;
        DevConfigPages::Pages pages;
    };
    // The markers by the board's event numbers (key i, knob i), and what Reset
    // leaves in them.
    struct Markers
    {
        QList<QLineEdit *> keys;
        QList<QLineEdit *> knobs;
        QString resetText;
    };

    ~BezelUnitWindow() override;

    // Binds the window to its board: its name as the title, its identity in
    // the header. Null leaves the title and the placeholders.
    void bind(DevBoardHandle *handle);
    // Window mode on the board's evaluator, its key and knob events to the
    // markers, the settings panels refreshed, the device-events script in the
    // editor, page 0.
    void attach();
    void setCurrentTab(quint8 index);
    DevBoardHandle *boardHandle() const { return m_handle; }

    int pushCount(int event) const { return m_pushCount.value(event); }
    int encoderSum(int event) const { return m_encoderSum.value(event); }

protected:
    explicit BezelUnitWindow(QWidget *parent);
    // After the form is built: its widgets and markers; the picture goes
    // under the markers.
    void setForm(const Form &form, const Markers &markers);

    // The markers of the frame by name, in the order given.
    static QList<QLineEdit *> markersOf(QWidget *frame, std::initializer_list<const char *> names);

    // A key's press (true) or release, and a knob's steps; events the board
    // does not have are ignored.
    void showPush(int event, bool value);
    void showEncoder(int event, int value);

private slots:
    // The form's "1. Reset": counters to 0, marker texts to the reset text; a
    // held key stays green.
    void on_btnActionReset_clicked();
    void slotViewValue(qint32 kind, quint16 index, const DevViewValue &value);

private:
    void showIdentity(const QStringList &fields);

    Form m_form;
    Markers m_markers;
    QList<int> m_pushCount;
    QList<int> m_encoderSum;
    QPointer<DevBoardHandle> m_handle;
    DevConfigPages *m_pages = nullptr;
};
