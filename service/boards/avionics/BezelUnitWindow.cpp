/*
 * Base window for one-unit bezel boards. A derived form first calls setForm with its widgets and
 * marker lists. A caller then calls bind, which sets the title and asks the driver for the
 * identity shown in the header. After that, attach routes the handle's key and knob values to the
 * markers and creates the settings pages. Each marker list has a parallel counter list indexed by
 * the same event number, and Reset zeroes both.
 */
#include "service/boards/avionics/BezelUnitWindow.h"

#include "service/boards/avionics/BezelDriver.h"
#include "service/boards/avionics/BezelEval.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevPanelEval.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>

BezelUnitWindow::BezelUnitWindow(QWidget *parent) : QDialog(parent)
{
    // Closing, including the close triggered by the handle's signals, also deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    // Makes the dialog a top-level window even when it has a parent.
    setWindowFlags(Qt::Window);
}

// The pages, a child, leave window mode as the window goes.
BezelUnitWindow::~BezelUnitWindow() = default;

void BezelUnitWindow::setForm(const Form &form, const Markers &markers)
{
    m_form = form;
    m_markers = markers;
    // One counter per marker, so an event number indexes both lists alike; 18 key markers give 18
    // zero counts.
    m_pushCount = QList<int>(markers.keys.size(), 0);
    m_encoderSum = QList<int>(markers.knobs.size(), 0);
    // The markers keep the order the form made them in, all over the picture.
    if (form.picture)
        form.picture->lower();
}

QList<QLineEdit *> BezelUnitWindow::markersOf(QWidget *frame, std::initializer_list<const char *> names)
{
    QList<QLineEdit *> markers;
    // A name that is not found appends a null, so later markers keep their event positions;
    // showPush and showEncoder then ignore that event. Only direct children of the frame are
    // searched.
    for (const char *name : names)
        markers.append(frame->findChild<QLineEdit *>(QLatin1String(name), Qt::FindDirectChildrenOnly));
    return markers;
}

void BezelUnitWindow::bind(DevBoardHandle *handle)
{
    m_handle = handle;
    if (!handle)
        return;
    // Either the board closing or its handle being destroyed closes, and so deletes, the window.
    connect(handle, &DevBoardHandle::signalClosed, this, &QWidget::close);
    connect(handle, &QObject::destroyed, this, &QWidget::close);
    setWindowTitle(handle->name());
    // The first lambda reads the identity from the driver, and the result reaches showIdentity
    // with this window as context. A driver that is not a BezelDriver yields an empty list.
    handle->request<QStringList>(
        [](DevDriver &driver) {
            auto *bezel = dynamic_cast<BezelDriver *>(&driver);
            return bezel ? QStringList{bezel->uuid(), bezel->firmwareDate(), bezel->serial()} : QStringList();
        },
        this, [this](const QStringList &fields) { showIdentity(fields); });
}

void BezelUnitWindow::showIdentity(const QStringList &fields)
{
    // An empty or short list leaves the labels as the form set them.
    if (fields.size() != 3)
        return;
    m_form.uuid->setText(fields.at(0));
    m_form.date->setText(fields.at(1));
    m_form.serial->setText(fields.at(2));
}

void BezelUnitWindow::attach()
{
    // With no board or with pages already made, nothing happens, so a second call neither connects
    // twice nor makes a second set of pages.
    if (!m_handle || m_pages)
        return;
    // Events first, so that none raised after window mode is missed.
    connect(m_handle, &DevBoardHandle::signalViewValue, this, &BezelUnitWindow::slotViewValue);
    // The pages get the form's page widgets and this window as their owner.
    m_pages = new DevConfigPages(m_handle, m_form.pages, this);
    m_pages->attach();
}

void BezelUnitWindow::setCurrentTab(quint8 index)
{
    if (m_form.pages.tabWidget)
        m_form.pages.tabWidget->setCurrentIndex(index);
}

void BezelUnitWindow::slotViewValue(qint32 kind, quint16 index, const DevViewValue &value)
{
    // A nonzero status counts as pressed. For a knob, the status is passed on as its step count.
    if (kind == DevPanelEval::PanelPush)
        showPush(index, value.status != 0);
    else if (kind == DevPanelEval::PanelKnob)
        showEncoder(index, value.status);
}

void BezelUnitWindow::showPush(int event, bool value)
{
    // value() gives null for an index outside the list, negative ones included, so unknown events
    // stop here before a counter is indexed.
    QLineEdit *marker = m_markers.keys.value(event);
    if (!marker)
        return;
    // Only presses count: press, release, press shows 2, with the marker disabled after each
    // release.
    if (value)
        ++m_pushCount[event];
    marker->setEnabled(value);
    marker->setText(QString::number(m_pushCount.at(event)));
}

void BezelUnitWindow::showEncoder(int event, int value)
{
    QLineEdit *marker = m_markers.knobs.value(event);
    if (!marker)
        return;
    // Steps +1, +1, -1 leave the marker at 1.
    m_encoderSum[event] += value;
    marker->setText(QString::number(m_encoderSum.at(event)));
}

void BezelUnitWindow::on_btnActionReset_clicked()
{
    // fill keeps each list's length, so later events still index within it.
    m_pushCount.fill(0);
    m_encoderSum.fill(0);
    for (QLineEdit *marker : std::as_const(m_markers.keys))
        marker->setText(m_markers.resetText);
    for (QLineEdit *marker : std::as_const(m_markers.knobs))
        marker->setText(m_markers.resetText);
}
