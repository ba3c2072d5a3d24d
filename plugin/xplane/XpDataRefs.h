#pragma once

#include "plugin/xplane/XpRegistry.h"
#include "plugin/xplane/XplmApi.h"

#include <QList>
#include <QString>

class Logger;

namespace XpDataRefs {

// One binding of an X-Plane dataref: name, data type, element index and count.
// The first five fields are the variable's find answer; they, the name, the
// index, the data type and the buffer addresses never change after
// registration. Flags and buffers are guarded by the dataref mutex.
struct DataRef
{
    quint8 provider;
    quint16 id;
    quint8 type;               // variable type of the protocol
    quint16 size;              // value bytes; 0: a data type that is never served
    quint8 access;
    char name[256];            // the first 255 bytes of the name
    XPLMDataRef handle;        // null until X-Plane knows it with a matching type
    qint32 index;              // element (arrays) or byte offset (data)
    qint32 dataType;           // the X-Plane type bit wanted
    quint8 writable;
    quint8 keepReading;        // read on every pass
    quint8 readRequested;      // read on the next pass
    quint8 *readBuffer;        // the last value read
    quint8 writePending;       // write the write buffer on the next pass
    quint8 *writeBuffer;
};

// Knob movements that bindings raise, applied at the end of the next pass.
struct DialAdjustments
{
    quint8 pending;
    qint32 headingSteps;
    quint8 headingSync;
    qint32 courseSteps;
    quint8 courseDirect;
    qint32 copilotCourseSteps;
    quint8 copilotCourseDirect;
    qint32 altitudeSteps;
};

// The registry and value cache of dataref bindings. The plug-in's own threads
// register bindings, read cached values and leave values to write; X-Plane's
// thread resolves, writes and reads them in the flight-loop pass (process), the
// only place that calls X-Plane. Bindings get indexes 1, 2, 3 ... in order of
// registration and live as long as the process.
class Manager
{
public:
    static constexpr quint8 Provider = 9;
    static constexpr int MaxRecords = XpRegistry<DataRef>::MaxRecords;

    // Made on first use, on X-Plane's thread at the first enable; never freed.
    static Manager *instance();

    // indexCell: the caller's cell for this binding. When it already holds an
    // index (> 0) nothing happens and null is returned. Otherwise the binding
    // keyed by name, data type, index and count is found or made and returned,
    // its index in the cell; keepReading turns reading on every pass on (never
    // off). Null (cell 0) for a data type that cannot be served, for
    // "--none--" and when the registry is full.
    DataRef *add(int *indexCell, const char *name, int dataType, int index, int count, bool keepReading);

    // The value cached by the last pass, asking for a fresh read in the next
    // one; 0 (false) without asking while the binding is unresolved, has no
    // size or another variable type.
    qint32 getInt(int index);
    float getFloat(int index);
    double getDouble(int index);
    // Copies a data binding's size bytes into destination.
    bool getData(int index, quint8 *destination);

    // Stored for the next pass, replacing an earlier unsent value; dropped while
    // the binding is unresolved or not writable, or of another variable type.
    void setInt(int index, qint32 value);
    void setFloat(int index, float value);
    void setDouble(int index, double value);
    void setData(int index, const quint8 *value);

    // The record at an index from 1 to the last one, else null. Only its fixed
    // fields may be read without the dataref mutex.
    const DataRef *getRecord(int index) const;
    int lastIndex() const;

    void adjustHeading(int delta);
    void syncHeading();
    void adjustCourse(int delta);
    void syncCourse();
    void adjustCopilotCourse(int delta);
    void syncCopilotCourse();
    void adjustAltitude(int delta);
    DialAdjustments dials() const;

    // The length X-Plane gives for an array dataref of that type, asked on the
    // next pass: waits for it up to waitMs; -1 when X-Plane does not know the
    // dataref with that type, no pass came in time, or no passes are running.
    int arrayLength(const char *name, int dataType, int waitMs);
    // On X-Plane's thread: passes are (or stop being) run, so a length query may
    // wait for one.
    void setPassesRunning(bool running);

    // The flight-loop pass, on X-Plane's thread.
    void process();

    const QString name = QStringLiteral("Velmora/XpDataRefs/Manager");

private:
    Manager();
    // The record at the index when it is resolved, has a size and that variable type.
    DataRef *served(int index, quint8 type) const;
    void read(DataRef *record);
    void write(DataRef *record);
    void answerLengthQueries();
    void processDials();

    Logger *m_logger;
    XpRegistry<DataRef> m_registry;  // keyed "%s_%d_%d_%d": name, data type, index, count
    DialAdjustments m_dials{};
    bool m_passesRunning = false;
    struct LengthQuery;
    QList<LengthQuery *> m_queries;
};

} // namespace XpDataRefs
