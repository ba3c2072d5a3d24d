/*
 * Gives the Norva board its frame table and layout for IoBoardModel. It also reads the intensity
 * bytes from the last output frame written and shows them through the intensity control verb.
 */
#include "emulators/boards/NorvaModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <QStringList>

#include <iterator>

using namespace BoardProtocol::Norva;

namespace {

// The model's own commands (the settings blocks are served by the engine).
const IoBoardModel::FrameRow kFrames[] = {
    {CmdInputs, false, InputsSize},
    {CmdEncoderTypes, true, EncoderTypesSize},
    {CmdEncoders, false, EncodersSize},
    {CmdAnalog, false, AnalogSize},
    {CmdOutputs, true, OutputsSize},
};

// Output bank b is read from byte OutputFirstBank + b of the output frame.
const IoBoardModel::Layout kLayout = {kFrames, int(std::size(kFrames)), CmdAnalog, CmdInputs, CmdEncoders,
                                      CmdEncoderTypes, CmdOutputs, OutputFirstBank};

} // namespace

NorvaModel::NorvaModel() : IoBoardModel(kLayout)
{
}

QString NorvaModel::name() const
{
    return QStringLiteral("Norva");
}

int NorvaModel::intensity() const
{
    const QByteArray f = frame(CmdOutputs);
    // -1 until an output frame of the full size has been written, then the unsigned byte at
    // OutputIntensity; intensityFlag works the same way with OutputIntensityFlag.
    return f.size() == OutputsSize ? quint8(f[OutputIntensity]) : -1;
}

int NorvaModel::intensityFlag() const
{
    const QByteArray f = frame(CmdOutputs);
    return f.size() == OutputsSize ? quint8(f[OutputIntensityFlag]) : -1;
}

QStringList NorvaModel::controlHelp() const
{
    return IoBoardModel::controlHelp() +
           QStringList{QStringLiteral("intensity             the output intensity and its flag as written")};
}

// Handles only the intensity verb and returns false for any other, so an unknown verb reaches the
// caller unhandled.
bool NorvaModel::controlOwn(const QStringList &args, QList<int> numbers, QStringList *out, QString *error)
{
    Q_UNUSED(numbers) Q_UNUSED(error)
    if (args.value(0) != QLatin1String("intensity"))
        return false;
    out->append(QStringLiteral("intensity %1 flag %2").arg(intensity()).arg(intensityFlag()));
    return true;
}
