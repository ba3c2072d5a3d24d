#pragma once

#include <string>
#include <vector>

// The X-Plane host stand-in's world, behind the X-Plane functions the plug-in
// calls (libxplmhost.so defines them): datarefs and commands in memory, the
// registered flight-loop callbacks, a log of the calls and a count of every
// call made off the host's thread. The host program and tests drive it here.
namespace XplmHost {

// The calling thread becomes X-Plane's thread; without this call, the thread
// of the first X-Plane call is.
void setHostThread();
// X-Plane calls made on any other thread since the start.
long offThreadCalls();

// Adds a dataref (a no-op when it exists): types is a bit set of X-Plane data
// types, length the elements of an array (or bytes of data), 0 for scalars.
bool addDataRef(const std::string &name, int types, bool writable, int length = 0);
// Parses "int", "float_array", "int|float" or a number; 0 when not valid.
int parseTypes(const std::string &text);
std::string typesText(int types);

// X-Plane changing values itself.
bool setScalar(const std::string &name, double value);
bool setElement(const std::string &name, int index, double value);
bool setBytes(const std::string &name, const std::vector<unsigned char> &bytes);
bool scalar(const std::string &name, double *value);
bool element(const std::string &name, int index, double *value);
bool bytes(const std::string &name, std::vector<unsigned char> *value);

struct DataRefInfo
{
    int types = 0;
    bool writable = false;
    int length = 0;
    long finds = 0;      // lookups by name, also while the dataref did not exist
    long reads = 0;
    long writes = 0;
    long refused = 0;    // writes to a dataref that cannot be written
    long misuse = 0;     // calls with a type the dataref does not have
};
// False when no dataref of that name exists and none was looked up.
bool dataRefInfo(const std::string &name, DataRefInfo *info);

bool addCommand(const std::string &name);
// From now on, each time the command begins or runs once, the scalar dataref
// takes the value (when it exists then), as X-Plane's own reaction; e.g.
// "sim/operation/pause_on" setting "sim/time/sim_speed" to 0.
bool addCommandHook(const std::string &command, const std::string &dataRef, double value);
// XPLMPlaceUserAtLocation calls so far. XPLMLocalToWorld maps latitude z / 1000,
// longitude x / 1000, altitude y; a placement moves the aircraft back through
// that mapping ("sim/flightmodel/position/local_x", _y, _z) and sets its
// "psi" and "true_airspeed", each when that dataref exists.
long placementCount();
struct CommandInfo
{
    long finds = 0;      // lookups by name, also while the command did not exist
    long begins = 0;
    long ends = 0;
    long onces = 0;
    bool held = false;
};
bool commandInfo(const std::string &name, CommandInfo *info);

// Calls every registered callback once per pass, on the calling thread; the
// number of callbacks called.
int runFlightLoop(int passes = 1);
long passes();
struct CallbackInfo
{
    int registered = 0;
    float interval = 0;       // as registered (of the last one)
    bool refconNull = true;
    float lastReturned = 0;   // what the last callback call returned
};
CallbackInfo callbacks();
// Calls the callback registered last, even after it was unregistered, as a
// late flight loop would; false when none was ever registered.
bool callLastCallback(float *returned);

// A value as the call log and the control commands print it: a float with
// the digits a float holds (0.016f prints 0.016), a double with 15.
std::string valueText(double value, bool asFloat = false);

// The recent X-Plane calls, oldest first: "SEQ FUNCTION HANDLE-NAME ARGS",
// and the calling thread's id after a call made off X-Plane's thread.
std::vector<std::string> callLog();
void clearCallLog();

} // namespace XplmHost
