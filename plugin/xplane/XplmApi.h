#pragma once

// The functions of X-Plane's plug-in library that this plug-in calls, declared
// from what the plug-in needs of them. X-Plane provides them; here the host
// stand-in in emulators/xplane does. Every one of them may be called on
// X-Plane's own thread only: from an entry point or the flight-loop callback.
extern "C" {

using XPLMDataRef = void *;       // null: X-Plane knows no such dataref
using XPLMCommandRef = void *;    // null: X-Plane knows no such command
using XPLMDataTypeID = int;       // bit set of the XplmType values a dataref offers

// Returns the seconds until its next call (0 stops the calls).
using XPLMFlightLoop_f = float (*)(float sinceLastCall, float sinceLastLoop, int counter, void *refcon);

enum XplmType : int {
    XplmTypeInt = 1,
    XplmTypeFloat = 2,
    XplmTypeDouble = 4,
    XplmTypeFloatArray = 8,
    XplmTypeIntArray = 16,
    XplmTypeData = 32,
};

XPLMDataRef XPLMFindDataRef(const char *name);
XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef dataRef);
int XPLMCanWriteDataRef(XPLMDataRef dataRef);

int XPLMGetDatai(XPLMDataRef dataRef);
void XPLMSetDatai(XPLMDataRef dataRef, int value);
float XPLMGetDataf(XPLMDataRef dataRef);
void XPLMSetDataf(XPLMDataRef dataRef, float value);
double XPLMGetDatad(XPLMDataRef dataRef);
void XPLMSetDatad(XPLMDataRef dataRef, double value);
// Array and byte access: `max` or `count` elements (bytes) from `offset`; with
// a null `values` the getters return the whole array's length.
int XPLMGetDatavi(XPLMDataRef dataRef, int *values, int offset, int max);
void XPLMSetDatavi(XPLMDataRef dataRef, int *values, int offset, int count);
int XPLMGetDatavf(XPLMDataRef dataRef, float *values, int offset, int max);
void XPLMSetDatavf(XPLMDataRef dataRef, float *values, int offset, int count);
int XPLMGetDatab(XPLMDataRef dataRef, void *values, int offset, int maxBytes);
void XPLMSetDatab(XPLMDataRef dataRef, void *values, int offset, int count);

XPLMCommandRef XPLMFindCommand(const char *name);
void XPLMCommandBegin(XPLMCommandRef command);
void XPLMCommandEnd(XPLMCommandRef command);
void XPLMCommandOnce(XPLMCommandRef command);

// X-Plane's local OpenGL coordinates (metres) to latitude and longitude
// (degrees) and altitude (metres above mean sea level).
void XPLMLocalToWorld(double x, double y, double z, double *latitude, double *longitude, double *altitude);
// Moves the user's aircraft there, flying at that true heading and speed.
void XPLMPlaceUserAtLocation(double latitude, double longitude, float altitudeMetres, float headingTrue,
                             float speedMetresPerSecond);

void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f callback, float interval, void *refcon);
void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f callback, void *refcon);

} // extern "C"
