/*
 * Drives the script editor of one control. setControl fixes kind, bank and port, fetches the
 * control's script from the board's thread into the Lua editor, wires the editor's load and save
 * signals and the board's result, debug and read/write signals, and marks the control as the
 * edited one. Every script change goes back as a posted job that picks the evaluator's loader by
 * kind, and the destructor posts a job that clears the mark. Read and Write values from the board
 * reach their boxes only when they differ from the last one shown.
 */
#include "service/boards/norva/DevConfigEdit.h"

#include "service/boards/norva/ControlScripts.h"
#include "service/boards/norva/Driver.h"
#include "service/devices/DevBoardHandle.h"
#include "service/scripting/MathFunctions.h"
#include "service/ui/WidgetFlash.h"

#include "ui_DevConfigEdit.h"

namespace DevNorva_v2_00 {

namespace {

// A static_cast, so the driver given to a job must be this board's Norva Driver; the evaluator can
// be null, and each caller in this file tests it.
Eval *evalOf(DevDriver &driver) { return static_cast<Driver &>(driver).eval(); }

// Bank and port show counted from 1: input bank 0, port 2 reads "Bank: 1, Port: 3".
QString titleOf(int kind, int bank, int port)
{
    switch (kind) {
    case KindAnalog:
        return QStringLiteral("NORVA v2.00 - [ANALOG] Port: %1").arg(port + 1);
    case KindInput:
        return QStringLiteral("NORVA v2.00 - [INPUT] Bank: %1, Port: %2").arg(bank + 1).arg(port + 1);
    case KindEncoder:
        return QStringLiteral("NORVA v2.00 - [ENCODER] Port: %1").arg(port + 1);
    case KindOutput:
        return QStringLiteral("NORVA v2.00 - [OUTPUT] Bank: %1, Port: %2").arg(bank + 1).arg(port + 1);
    default:
        return QString();
    }
}

// Analog inputs and encoders use port as their index and ignore bank.
QString scriptOf(Eval &e, int kind, quint8 bank, quint8 port)
{
    switch (kind) {
    case KindAnalog:
        return e.getAnalogScript(port);
    case KindInput:
        return e.getInputScript(bank, port);
    case KindEncoder:
        return e.getEncoderScript(port);
    case KindOutput:
        return e.getOutputScript(bank, port);
    default:
        return QString();
    }
}

// Any kind outside 1 to 4 loads nothing.
void loadInto(Eval &e, int kind, quint8 bank, quint8 port, const QString &script)
{
    switch (kind) {
    case KindAnalog:
        e.loadAnalogScript(script, port);
        break;
    case KindInput:
        e.loadInputScript(script, bank, port);
        break;
    case KindEncoder:
        e.loadEncoderScript(script, port);
        break;
    case KindOutput:
        e.loadOutputScript(script, bank, port);
        break;
    default:
        break;
    }
}

// A changed value goes into its box, which flashes again from the start; an
// equal one is left.
void showChanged(double value, double &last, QDoubleSpinBox *box)
{
    // Compares against the last value shown, not the box's current contents.
    if (MathFunctions::isEqual(last, value))
        return;
    last = value;
    box->setValue(value);
    flashWidget(box, FlashRepeat::Restart);
}

} // namespace

DevConfigEdit::DevConfigEdit(DevBoardHandle *board, QWidget *parent)
    : QDialog(parent), ui(new Ui_DevNorva_v2_00_DevConfigEdit), handle(board)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The second call adds stay-on-top to the Window flag set by the first; in the other order it
    // would be lost.
    setWindowFlags(Qt::Window);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

DevConfigEdit::~DevConfigEdit()
{
    // The handle is a QPointer, so without a board nothing is posted; kind 0 names no control and
    // clears the mark.
    if (handle)
        handle->post([](DevDriver &d) {
            if (Eval *e = evalOf(d))
                e->setEdited(0, 0, 0);
        });
    delete ui;
}

void DevConfigEdit::setControl(int controlKind, quint8 controlBank, quint8 controlPort)
{
    kind = controlKind;
    bank = controlBank;
    port = controlPort;
    setWindowTitle(titleOf(kind, bank, port));
    // The title is set even for a kind outside 1 to 4 or a missing board, but then no template,
    // script or connections follow.
    if (kind < KindAnalog || kind > KindOutput || !handle)
        return;
    ui->luaEditor->setTemplate(ControlScripts::scriptTemplate(ControlKind(kind)));
    ui->luaEditor->setMode(1);
    handle->request<QString>(
        [k = kind, b = bank, p = port](DevDriver &d) {
            Eval *e = evalOf(d);
            return e ? scriptOf(*e, k, b, p) : QString();
        },
        ui->luaEditor, [this](const QString &script) { ui->luaEditor->setScript(script); });
    // For outputs the Read group is hidden and slotDataReadWrite skips the read value.
    showRead = kind != KindOutput;
    ui->gbRead->setVisible(showRead);
    showWrite = true;
    ui->gbWrite->setVisible(true);

    // Each call adds these connections again, so setControl is meant to run once per window.
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptLoad, this, &DevConfigEdit::slotScriptLoad);
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptSave, this, &DevConfigEdit::slotScriptSave);
    connect(handle, &DevBoardHandle::signalScriptResult, ui->luaEditor, &LuaWidgetEditor::slotScriptResult);
    connect(handle, &DevBoardHandle::signalDataReadWrite, this, &DevConfigEdit::slotDataReadWrite);
    connect(handle, &DevBoardHandle::signalScriptDebug, ui->luaEditor, &LuaWidgetEditor::slotScriptDebug);
    // The mark set here is the one the destructor clears; refreshAll runs in the same job on the
    // board's thread.
    handle->post([k = kind, b = bank, p = port](DevDriver &d) {
        if (Eval *e = evalOf(d)) {
            e->setEdited(k, b, p);
            e->refreshAll();
        }
    });
}

void DevConfigEdit::load(const QString &luaScript, bool save)
{
    if (!handle || kind < KindAnalog || kind > KindOutput)
        return;
    // Coordinates, script and flag are captured by value, so a later setControl leaves an already
    // posted job unchanged.
    handle->post([k = kind, b = bank, p = port, luaScript, save](DevDriver &d) {
        if (Eval *e = evalOf(d)) {
            loadInto(*e, k, b, p, luaScript);
            if (save)
                e->saveScripts();
        }
    });
}

void DevConfigEdit::slotScriptLoad(const QString &luaScript) { load(luaScript, false); }
void DevConfigEdit::slotScriptSave(const QString &luaScript) { load(luaScript, true); }
// Delete loads a default-constructed QString into the control, with no save.
void DevConfigEdit::slotScriptDelete() { load(QString(), false); }

void DevConfigEdit::slotDataReadWrite(double read, double write, bool valid)
{
    // Each box keeps its own last value, and a hidden group's value is not shown.
    Q_UNUSED(valid)
    if (showRead)
        showChanged(read, lastRead, ui->edRead);
    if (showWrite)
        showChanged(write, lastWrite, ui->edWrite);
}

} // namespace DevNorva_v2_00
