/*
 * The script editor of a single board control. setControl stores the control's kind, bank and
 * port, sets up the Lua editor and read and write boxes for that kind, and asks the board's thread
 * for the stored script, which comes back into the editor. The editor's Run and Save signals both
 * go through load(), which posts a job that loads the text into the evaluator's channel and, for
 * Save, writes the scripts. Live values come back from the handle through slotDataReadWrite. Until
 * setControl runs, kind stays 0 and none of the editor's signals are connected.
 */
#include "service/boards/ondrel/DevConfigEdit.h"

#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/Driver.h"
#include "service/scripting/MathFunctions.h"
#include "service/ui/WidgetFlash.h"
#include "ui_DevConfigEdit.h"


namespace DevOndrel_v1_00 {

namespace {

// The pins of an encoder's place in its block of four (1 to 4); 0 and 0 else.
QPair<int, int> encoderPins(int place)
{
    // Place 2 gives pins 3 and 4; place 5 gives 0 and 0.
    return place >= 1 && place <= 4 ? qMakePair(2 * place - 1, 2 * place) : qMakePair(0, 0);
}

// Outputs, steppers, servos and the compass have no value from the board to show, so setControl
// hides their Read box.
bool showsRead(int kind)
{
    return kind == KindAnalog || kind == KindInput || kind == KindEncoder || kind == KindHallRotary ||
           kind == KindPca9685;
}

} // namespace

// eval is a QPointer, so a handle destroyed later reads as null in setControl and load.
DevConfigEdit::DevConfigEdit(DevBoardHandle *handle, QWidget *parent)
    : QDialog(parent), ui(new Ui_DevOndrel_v1_00_DevConfigEdit), eval(handle)
{
    ui->setupUi(this);
    // Closing the window frees it, so anything that keeps a pointer to it has to hold a QPointer,
    // as DevConfig's configEdit does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    // Setting Qt::Window alone replaces all earlier flags, so stay-on-top is added afterwards in a
    // second call.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // With a null handle the window stays open, but no board closes it.
    if (handle)
        connect(handle, &DevBoardHandle::signalClosed, this, &QWidget::close);
}

DevConfigEdit::~DevConfigEdit()
{
    // These disconnects come before ui is deleted, so the editor cannot call back into this window
    // while it is being torn down.
    disconnect(ui->luaEditor, &LuaWidgetEditor::signalScriptLoad, this, &DevConfigEdit::slotScriptLoad);
    disconnect(ui->luaEditor, &LuaWidgetEditor::signalScriptSave, this, &DevConfigEdit::slotScriptSave);
    delete ui;
}

QString DevConfigEdit::title(int kind, uchar bank, uchar port)
{
    // bank and port are zero-based, but titles are one-based: bank 0 and port 2 show as "Bank: 1,
    // Port: 3".
    const int b = bank + 1;
    const int p = port + 1;
    switch (kind) {
    case KindAnalog: return QString::asprintf("ONDREL v1.00 - [ANALOG]  Port: %d", p);
    case KindInput: return QString::asprintf("ONDREL v1.00 - [INPUT]  Bank: %d, Port: %d", b, p);
    case KindEncoder: {
        // The encoder's block and its place in that block, as its page shows it.
        const auto pins = encoderPins(port % 4 + 1);
        // Encoders are counted across blocks of four, and bank is not used. For example, port 5
        // gives block 5/4+1 = 2 and place 5%4+1 = 2, so the title shows "Bank: 2, Port: { 3 , 4
        // }".
        return QString::asprintf("ONDREL v1.00 - [ENCODER]  Bank: %d, Port: { %d , %d }", port / 4 + 1, pins.first,
                                 pins.second);
    }
    case KindOutput: return QString::asprintf("ONDREL v1.00 - [OUTPUT]  Bank: %d, Port: %d", b, p);
    case KindStepper: return QString::asprintf("ONDREL v1.00 - [Stepper Motor]  Port: %d", p);
    case KindServo: return QString::asprintf("ONDREL v1.00 - [Servo Motor]  Port: %d", p);
    case KindCompass: return QString::asprintf("ONDREL v1.00 - [Compass]  Port: %d", p);
    case KindHallRotary: return QString::asprintf("ONDREL v1.00 - [Hall Rotary]  Port: %d", p);
    case KindPca9685: return QString::asprintf("ONDREL v1.00 - [PCA9685]  Port: %d", p);
    // An unknown kind gets an empty title.
    default: return QString();
    }
}

void DevConfigEdit::setControl(int kind, uchar bank, uchar port)
{
    this->kind = kind;
    this->bank = bank;
    this->port = port;
    // For a kind outside analog to PCA9685, the fields are stored but the editor gets no template,
    // title or connections.
    if (kind < KindAnalog || kind > KindPca9685)
        return;
    // Only inputs and outputs are keyed by bank and then port; every other kind is keyed by port,
    // with 0 as the second key. For example, output bank 1 port 3 gives (1, 3), and servo port 2
    // gives (2, 0).
    const bool banked = kind == KindInput || kind == KindOutput;
    const quint8 first = banked ? bank : port;
    const quint8 second = banked ? port : 0;
    ui->luaEditor->setTemplate(ControlScripts::scriptTemplate(ControlKind(kind)));
    ui->luaEditor->setMode(1);
    readEnabled = showsRead(kind);
    ui->gbRead->setVisible(readEnabled);
    writeEnabled = true;
    ui->gbWrite->setVisible(true);
    setWindowTitle(title(kind, bank, port));
    // With direct connections, load() runs inside the editor's emit.
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptLoad, this, &DevConfigEdit::slotScriptLoad,
            Qt::DirectConnection);
    connect(ui->luaEditor, &LuaWidgetEditor::signalScriptSave, this, &DevConfigEdit::slotScriptSave,
            Qt::DirectConnection);
    // Without a handle, the editor is set up but shows no script and receives no values.
    if (!eval)
        return;
    connect(eval, &DevBoardHandle::signalScriptResult, ui->luaEditor, &LuaWidgetEditor::slotScriptResult);
    connect(eval, &DevBoardHandle::signalDataReadWrite, this, &DevConfigEdit::slotDataReadWrite);
    connect(eval, &DevBoardHandle::signalScriptDebug, ui->luaEditor, &LuaWidgetEditor::slotScriptDebug);
    // The control's script, then the editor's first values.
    eval->request<QString>(
        [kind, bank, port, first, second](DevDriver &d) {
            // This job runs on the board's thread. If the model has no evaluator yet, the editor
            // gets an empty script.
            Eval *e = static_cast<Driver &>(d).eval();
            if (!e)
                return QString();
            // The edited mark names a control by bank and port, a bank-less one by its port.
            e->setEdited(kind, bank, port);
            const QString script = e->getScript(kind, first, second);
            // refreshAll makes the next passes report values even if they are unchanged, which
            // fills the editor's Read and Write boxes.
            e->refreshAll();
            return script;
        },
        this, [this](const QString &script) { ui->luaEditor->setScript(script); });
}

void DevConfigEdit::load(const QString &script, bool save)
{
    // Without a handle, Run and Save send nothing.
    if (!eval)
        return;
    // The kind and keys are copied so the job, which runs later on the board's thread, does not
    // read this window, which may already be closed.
    const int k = kind;
    const bool banked = kind == KindInput || kind == KindOutput;
    const quint8 first = banked ? bank : port;
    const quint8 second = banked ? port : 0;
    eval->post(ondrelJob([k, first, second, script, save](Driver &d) {
        Eval *e = d.eval();
        // If the kind is absent from the model or the index is beyond its count, the channel
        // lookup fails and the job ends quietly.
        DevChannel *c = e ? e->channel(k, first, second) : nullptr;
        if (!c)
            return;
        // A text that does not load never takes a good script's place: the
        // control keeps the stored text for the next save, the error stays
        // shown and nothing is written.
        const QString key = e->keyOf(*c);
        const QString before = e->scriptText(key);
        e->loadScript(k, first, second, script);
        // Suppose a stored script exists and the new text does not load, leaving no engine: the
        // old text is put back and nothing is saved. An empty text, as used for delete, always
        // goes through.
        if (!script.isEmpty() && !c->engine && !before.isEmpty()) {
            e->setScriptText(key, before);
            return;
        }
        // Save writes all scripts, and only after this text has loaded.
        if (save)
            e->saveScripts();
    }));
}

void DevConfigEdit::slotScriptLoad(QString luaScript) { load(luaScript, false); }
void DevConfigEdit::slotScriptSave(QString luaScript) { load(luaScript, true); }
// Delete only clears the running script; the device file keeps the old text until the next save.
void DevConfigEdit::slotScriptDelete() { load(QString(), false); }

void DevConfigEdit::slotDataReadWrite(double read, double write, bool valid)
{
    Q_UNUSED(valid)
    if (readEnabled && !MathFunctions::isEqual(lastRead, read)) {
        lastRead = read;
        ui->edRead->setValue(read);
        flashWidget(ui->edRead, FlashRepeat::Restart);
    }
    if (writeEnabled && !MathFunctions::isEqual(lastWrite, write)) {
        lastWrite = write;
        ui->edWrite->setValue(write);
        flashWidget(ui->edWrite, FlashRepeat::Restart);
    }
}

} // namespace DevOndrel_v1_00
