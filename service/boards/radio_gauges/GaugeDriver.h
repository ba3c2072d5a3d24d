#pragma once

#include "service/boards/radio_gauges/GaugeConfig.h"
#include "service/boards/radio_gauges/GaugeEval.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevSettingsBlock.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

// The board-protocol driver of the stepper-gauge boards, reached directly on
// USB (where the board is also the RS-485 master) or as a slave on the bus. One
// poll call is one step: identify, pack test, settings blocks and scripts, the
// board's frame once, then evaluation steps alternating with running steps that
// write back what the window edited. Runs on the board's connection thread (a
// slave's is its master's); the settings blocks are changed from elsewhere only
// through jobs.
class GaugeDriver : public DevDriver
{
    Q_OBJECT

public:
    static constexpr int Rs485Size = 2;
    static constexpr int TagSize = 32;
    static constexpr int MaxFrameSize = 8;

    enum State {
        StateIdentify = 1,
        StatePackTest = 2,
        StateSettings = 3,
        StateReadFrame = 4,
        StateEvaluate = 5,
        StateRunning = 6,
    };

    // What differs between the models.
    struct Model
    {
        const char *name;          // "Quelt v1.00"
        const char *monitorWord;   // "Quelt"
        int frameSize;
    };

    ~GaugeDriver() override;

    int poll(DevMultiComm *comm) override;

    GaugeEval *gaugeEval() const { return m_eval; }
    DevEval *evaluator() const override { return m_eval; }
    int state() const { return m_state; }
    // The identity block's texts.
    QString uuid() const;
    QString firmwareDate() const;
    QString serial() const;
    QString userTag() const;
    // The board's frame as the driver last built it (or read it).
    QByteArray frame() const;

    // The settings blocks as read, or as a window's save left them; a save
    // marks the block and the next running steps write it back (DevDriver).
    QByteArray rs485Block() const { return settingsBlock(SettingsRs485); }
    void setRs485Block(const QByteArray &block) { setSettingsBlock(SettingsRs485, block); }
    // At most 31 bytes of UTF-8 and a NUL.
    void setUserTag(const QString &tag);

protected:
    GaugeDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent);
    // Called once by the model's constructor with its evaluator (a child).
    void attachEval(GaugeEval *eval);

private:
    int stepSettings(DevMultiComm *comm);
    int stepReadFrame(DevMultiComm *comm);
    int stepEvaluate(DevMultiComm *comm);
    int stepRunning(DevMultiComm *comm);

    Model m_model;
    DevSettingsBlock<Rs485Size> m_rs485;
    quint8 m_info[DeviceInfoSize] = {};
    DevSettingsBlock<TagSize> m_tag;
    // The frame as the board holds it: read with command 30, then each frame it
    // took. A built frame that differs is written, also after a refused write.
    quint8 m_sent[MaxFrameSize] = {};
    quint8 m_frame[MaxFrameSize] = {};
    int m_state = StateIdentify;
    QPointer<GaugeEval> m_eval;
};

// A gauge model's driver: the shared driver with the model's evaluator, and
// the model's window, and the model's registration with the device framework
// (model table and script export) under its name.
template <typename Self, typename ModelEval, typename ModelWindow> class GaugeModelDriver : public GaugeDriver
{
public:
    ModelEval *eval() const { return static_cast<ModelEval *>(gaugeEval()); }
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new Self(node, identity); }

protected:
    GaugeModelDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent)
        : GaugeDriver(node, identity, model, parent)
    {
        attachEval(new ModelEval(this));
    }

    WindowOpener windowOpener() const override
    {
        return [](DevBoardHandle *handle, quint8 tab) { GaugeConfig::open<ModelWindow>(handle, tab); };
    }

    static void registerAs(quint16 modelId, const Model &model)
    {
        DevModelTable::registerFactory(modelId, &GaugeModelDriver::make);
        DevEval::registerExport(QString::fromLatin1(model.name), []() -> DevEval * { return new ModelEval(); });
    }
};
