#pragma once

#include <cstdint>

// Plain numbers of the board protocol as the emulated boards speak it. Kept here,
// apart from the service, so that a mistake cannot hide on both sides of a test.
namespace BoardProtocol {

constexpr int HeaderSize = 6;
constexpr int FrameSize = 64;
constexpr int MaxPayload = FrameSize - HeaderSize;   // 58

// Header byte offsets.
constexpr int HdrCommand = 0;
constexpr int HdrInner = 1;
constexpr int HdrAddress = 2;
constexpr int HdrStatus = 4;
constexpr int HdrLength = 5;

// Generic commands.
constexpr uint8_t CmdPresence = 1;
constexpr uint8_t CmdIdentity = 2;
constexpr uint8_t CmdRoutedRead = 3;
constexpr uint8_t CmdRoutedWrite = 4;
constexpr uint8_t CmdPackTestWrite = 5;
constexpr uint8_t CmdPackTestRead = 6;

constexpr uint8_t PresenceByte = 0x55;
constexpr int PackInfoSize = 6;
constexpr int PackTestSize = 58;
constexpr int PackTestPatternStart = 3;

constexpr int AnnouncementSize = 12;

constexpr uint16_t DefaultTcpPort = 5801;
constexpr uint16_t DefaultUdpPort = 7600;

// Model ids.
constexpr uint16_t ModelTorvane = 1;
constexpr uint16_t ModelNorva = 2;
constexpr uint16_t ModelQuelt = 3;
constexpr uint16_t ModelBrimmet = 4;
constexpr uint16_t ModelOndrel = 5;
constexpr uint16_t ModelPelcor = 6;
constexpr uint16_t ModelDravel = 7;
constexpr uint16_t ModelSornet = 8;
// The framework's test models.
constexpr uint16_t ModelProbe = 101;
constexpr uint16_t ModelProbePanel = 102;

// Settings block sizes.
constexpr int EthLocalSize = 28;

// EthLocalBlock offsets.
constexpr int LocalEnabled = 0;
constexpr int LocalDhcp = 1;
constexpr int LocalMac = 2;
constexpr int LocalIp = 8;
constexpr int LocalMask = 12;
constexpr int LocalGateway = 16;
constexpr int LocalDns1 = 20;
constexpr int LocalDns2 = 24;

// DeviceInfoBlock offsets.
constexpr int InfoIdentifier = 0;
constexpr int InfoIdentifierSize = 13;
constexpr int InfoDate = 13;
constexpr int InfoDateSize = 11;
constexpr int InfoSerial = 24;

// Ondrel commands and frame sizes.
namespace Ondrel {
constexpr uint8_t CmdDeviceInfo = 21;
constexpr uint8_t CmdResources = 22;
constexpr uint8_t CmdTagWrite = 23;
constexpr uint8_t CmdTagRead = 24;
constexpr uint8_t CmdLocalWrite = 25;
constexpr uint8_t CmdLocalRead = 26;
constexpr uint8_t CmdRemoteWrite = 27;
constexpr uint8_t CmdRemoteRead = 28;
constexpr uint8_t CmdAnalog = 29;
constexpr uint8_t CmdInputs = 30;
constexpr uint8_t CmdEncoderTypes = 31;
constexpr uint8_t CmdEncoders = 32;
constexpr uint8_t CmdOutputs = 33;
constexpr uint8_t CmdSteppers = 34;
constexpr uint8_t CmdServos = 35;
constexpr uint8_t CmdCompass = 36;
constexpr uint8_t CmdHall = 37;
constexpr uint8_t CmdPwm = 38;

constexpr int ResourcesSize = 56;
constexpr int ResourcePairs = 25;
constexpr int AnalogSize = 56;
constexpr int InputsSize = 58;
constexpr int EncoderTypesSize = 58;
constexpr int EncodersSize = 58;
constexpr int OutputsSize = 57;
constexpr int SteppersSize = 50;
constexpr int ServosSize = 50;
constexpr int CompassSize = 3;
constexpr int HallSize = 48;
constexpr int PwmSize = 32;

// Resource kinds.
enum Kind : uint8_t {
    KindEnd = 0, KindTag = 1, KindEthLocal = 2, KindEthRemote = 3, KindAnalog = 4,
    KindInputBanks = 5, KindEncoders = 6, KindOutputBanks = 7, KindSteppers = 8,
    KindServos = 9, KindCompass = 10, KindHall = 11, KindPwm = 12
};

// What the frames hold.
constexpr int MaxAnalog = 28;
constexpr int MaxInputBanks = 58;
constexpr int MaxEncoders = 58;
constexpr int MaxOutputBanks = 56;
constexpr int MaxSteppers = 10;
constexpr int MaxServos = 10;
constexpr int MaxCompass = 1;
constexpr int MaxHall = 16;
constexpr int MaxPwm = 16;
} // namespace Ondrel

// Norva commands and frame sizes (its settings blocks are the common layout).
namespace Norva {
constexpr uint8_t CmdInputs = 30;
constexpr uint8_t CmdEncoderTypes = 32;
constexpr uint8_t CmdEncoders = 33;
constexpr uint8_t CmdAnalog = 34;
constexpr uint8_t CmdOutputs = 35;

constexpr int AnalogSize = 32;
constexpr int InputsSize = 14;
constexpr int EncoderTypesSize = 53;
constexpr int EncodersSize = 52;
constexpr int OutputsSize = 11;

// The output frame: send flag, intensity flag, intensity, then banks 0 to 7.
constexpr int OutputIntensityFlag = 1;
constexpr int OutputIntensity = 2;
constexpr int OutputFirstBank = 3;
} // namespace Norva
// Stepper-gauge boards (Quelt, Brimmet): the RS-485 block and the gauge frame;
// the device information (23) and tag (24/25) blocks are the engine's.
namespace Gauge {
constexpr uint8_t CmdRs485Read = 21;
constexpr uint8_t CmdRs485Write = 22;
constexpr uint8_t CmdFrameRead = 30;
constexpr uint8_t CmdFrameWrite = 31;
constexpr int Rs485Size = 2;
constexpr int QueltFrameSize = 8;
constexpr int BrimmetFrameSize = 4;
} // namespace Gauge

// Commands and frame sizes of the avionics bezels.
namespace Bezel {
constexpr uint8_t PelcorFrameCommand = 30;
constexpr int PelcorFrameSize = 19;
constexpr uint8_t PelcorReportCommand = 31;
constexpr int PelcorReportSize = 38;
constexpr uint8_t DravelReportCommand = 30;
constexpr int DravelReportSize = 9;
constexpr uint8_t SornetReportCommand = 30;
constexpr int SornetReportSize = 7;
constexpr uint8_t SornetOutputCommand = 31;
constexpr int SornetOutputSize = 2;
} // namespace Bezel

// Torvane radio panel (model 1, v4.0) commands and frame sizes.
namespace Torvane {
constexpr uint8_t CmdDisplays = 30;   // write: audio and marker lamps, COM and NAV displays
constexpr uint8_t CmdPanel = 31;      // write: DME, ADF, transponder and autopilot
constexpr uint8_t CmdInputs = 32;     // read: switches, keys and knob steps

constexpr int DisplaysSize = 50;
constexpr int PanelSize = 37;
constexpr int InputsSize = 26;
} // namespace Torvane

} // namespace BoardProtocol
