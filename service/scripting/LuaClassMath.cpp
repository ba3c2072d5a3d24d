/*
 * Wraps the script math helpers and the stopwatch as Lua classes. Each class has a constructor
 * that pushes a new boxed object through pushNew. Its methods fetch argument 1 with check under
 * the class's name, read further numbers with luaL_checknumber, and free the object through a __gc
 * entry that calls collect. The ClassDef constants at the end pair each name with its constructor
 * and method table. The classes that take floats get their numbers through toFloat.
 */
#include "service/scripting/ElapsedTimer.h"
#include "service/scripting/LuaClasses.h"
#include "service/scripting/MathAxis.h"
#include "service/scripting/MathEncoder.h"
#include "service/scripting/MathEnvelope.h"
#include "service/scripting/MathExponentialFilter.h"
#include "service/scripting/MathFunctions.h"
#include "service/scripting/MathPID.h"
#include "service/scripting/MathProportional.h"
#include "service/scripting/MathSmooth.h"
#include "service/scripting/MathWeightedAverage.h"

#include <cfloat>

namespace LuaClasses {

namespace {

// A finite double beyond the float range is clamped; NaN and infinities pass on
// and the classes that take floats drop them.
float toFloat(double v)
{
    // Traced: 1e39 gives FLT_MAX, -1e39 gives -FLT_MAX and 1.5 gives 1.5. HUGE_VAL itself is
    // converted and becomes a float infinity.
    if (v > double(FLT_MAX) && v != HUGE_VAL)
        return FLT_MAX;
    if (v < -double(FLT_MAX) && v != -HUGE_VAL)
        return -FLT_MAX;
    return float(v);
}

double number(lua_State *L, int idx)
{
    // A non-number argument makes luaL_checknumber raise a Lua error, so the method stops before
    // it uses the value.
    return double(luaL_checknumber(L, idx));
}

int pushNumber(lua_State *L, double v)
{
    lua_pushnumber(L, lua_Number(v));
    return 1;
}

// ---- MathAxis

int axisNew(lua_State *L)
{
    // pushNew leaves the new box on the stack, and that box is the single value returned.
    pushNew<::MathAxis, Names::MathAxis>(L);
    return 1;
}

int axisAppend(lua_State *L)
{
    auto *o = check<::MathAxis, Names::MathAxis>(L, 1);
    // x is read into a local before argument 3 is read. Inside one call expression the order in
    // which the two reads run would be unspecified, and with it which bad argument is reported.
    const double x = number(L, 2);
    o->append(x, number(L, 3));
    return 0;
}

int axisClean(lua_State *L)
{
    check<::MathAxis, Names::MathAxis>(L, 1)->clean();
    return 0;
}

int axisCalc(lua_State *L)
{
    auto *o = check<::MathAxis, Names::MathAxis>(L, 1);
    return pushNumber(L, o->calc(number(L, 2)));
}

int axisTrunc(lua_State *L)
{
    auto *o = check<::MathAxis, Names::MathAxis>(L, 1);
    return pushNumber(L, o->trunc(number(L, 2)));
}

int axisSetInverter(lua_State *L)
{
    auto *o = check<::MathAxis, Names::MathAxis>(L, 1);
    // Any nonzero number turns inversion on and 0 turns it off. A Lua boolean is not a number, so
    // luaL_checknumber refuses it.
    o->setInverter(number(L, 2) != 0);
    return 0;
}

// When Lua frees the box, __gc runs collect for the class.
const luaL_Reg axisMethods[] = {
    {"append", axisAppend}, {"clean", axisClean}, {"calc", axisCalc}, {"trunc", axisTrunc},
    {"setInverter", axisSetInverter}, {"__gc", collect<::MathAxis, Names::MathAxis>}, {nullptr, nullptr},
};

// ---- MathProportional

int proportionalNew(lua_State *L)
{
    pushNew<::MathProportional, Names::MathProportional>(L);
    return 1;
}

int proportionalAppend(lua_State *L)
{
    auto *o = check<::MathProportional, Names::MathProportional>(L, 1);
    // Argument 2 is read before argument 3, as in axisAppend.
    const double x = number(L, 2);
    o->append(x, number(L, 3));
    return 0;
}

int proportionalClean(lua_State *L)
{
    check<::MathProportional, Names::MathProportional>(L, 1)->clean();
    return 0;
}

int proportionalCalc(lua_State *L)
{
    auto *o = check<::MathProportional, Names::MathProportional>(L, 1);
    return pushNumber(L, o->calc(number(L, 2)));
}

int proportionalTrunc(lua_State *L)
{
    auto *o = check<::MathProportional, Names::MathProportional>(L, 1);
    return pushNumber(L, o->trunc(number(L, 2)));
}

const luaL_Reg proportionalMethods[] = {
    {"append", proportionalAppend}, {"clean", proportionalClean}, {"calc", proportionalCalc},
    {"trunc", proportionalTrunc}, {"__gc", collect<::MathProportional, Names::MathProportional>}, {nullptr, nullptr},
};

// ---- MathEncoder

int encoderNew(lua_State *L)
{
    pushNew<::MathEncoder, Names::MathEncoder>(L);
    return 1;
}

int encoderCalc(lua_State *L)
{
    auto *o = check<::MathEncoder, Names::MathEncoder>(L, 1);
    // luaL_checkinteger takes 2.0 but refuses 2.5 with a Lua error.
    return pushNumber(L, double(o->calc(toInt32(luaL_checkinteger(L, 2)))));
}

int encoderSetInverter(lua_State *L)
{
    auto *o = check<::MathEncoder, Names::MathEncoder>(L, 1);
    o->inverter = number(L, 2) != 0;
    return 0;
}

int encoderSetRevDelay(lua_State *L)
{
    auto *o = check<::MathEncoder, Names::MathEncoder>(L, 1);
    // The reverse settings are written straight into the object's fields, with no range check
    // here.
    o->revDelay = number(L, 2);
    return 0;
}

int encoderSetRevSpeed(lua_State *L)
{
    auto *o = check<::MathEncoder, Names::MathEncoder>(L, 1);
    o->revSpeed = number(L, 2);
    return 0;
}

const luaL_Reg encoderMethods[] = {
    {"calc", encoderCalc}, {"setInverter", encoderSetInverter}, {"setRevDelay", encoderSetRevDelay},
    {"setRevSpeed", encoderSetRevSpeed}, {"__gc", collect<::MathEncoder, Names::MathEncoder>}, {nullptr, nullptr},
};

// ---- MathEnvelope

int envelopeNew(lua_State *L)
{
    pushNew<::MathEnvelope, Names::MathEnvelope>(L);
    return 1;
}

int envelopeSetMin(lua_State *L)
{
    auto *o = check<::MathEnvelope, Names::MathEnvelope>(L, 1);
    o->min = number(L, 2);
    return 0;
}

int envelopeSetMax(lua_State *L)
{
    auto *o = check<::MathEnvelope, Names::MathEnvelope>(L, 1);
    o->max = number(L, 2);
    return 0;
}

int envelopeRange(lua_State *L)
{
    auto *o = check<::MathEnvelope, Names::MathEnvelope>(L, 1);
    double x = number(L, 2);
    // x is pushed after it has been passed to range, so whatever range does to it reaches the
    // script.
    o->range(x);
    return pushNumber(L, x);
}

int envelopeDegreeAngle(lua_State *L)
{
    // degree_angle is static; the box is checked only so that a wrong first argument is refused.
    check<::MathEnvelope, Names::MathEnvelope>(L, 1);
    double x = number(L, 2);
    ::MathEnvelope::degree_angle(x);
    return pushNumber(L, x);
}

const luaL_Reg envelopeMethods[] = {
    {"setMin", envelopeSetMin}, {"setMax", envelopeSetMax}, {"range", envelopeRange},
    {"degree_angle", envelopeDegreeAngle}, {"__gc", collect<::MathEnvelope, Names::MathEnvelope>}, {nullptr, nullptr},
};

// ---- MathExponentialFilter

int filterNew(lua_State *L)
{
    // For this class the alpha is the constructor's first argument, and it goes through toFloat
    // like every float argument below.
    const float alpha = toFloat(number(L, 1));
    pushNew<::MathExponentialFilter, Names::MathExponentialFilter>(L, alpha);
    return 1;
}

int filterSetAlpha(lua_State *L)
{
    auto *o = check<::MathExponentialFilter, Names::MathExponentialFilter>(L, 1);
    o->setAlpha(toFloat(number(L, 2)));
    return 0;
}

int filterUpdate(lua_State *L)
{
    auto *o = check<::MathExponentialFilter, Names::MathExponentialFilter>(L, 1);
    // The float result widens to double exactly when it is pushed.
    return pushNumber(L, double(o->update(toFloat(number(L, 2)))));
}

int filterUpdateCircular(lua_State *L)
{
    auto *o = check<::MathExponentialFilter, Names::MathExponentialFilter>(L, 1);
    return pushNumber(L, double(o->updateCircular(toFloat(number(L, 2)))));
}

const luaL_Reg filterMethods[] = {
    {"setAlpha", filterSetAlpha}, {"update", filterUpdate}, {"updateCircular", filterUpdateCircular},
    {"__gc", collect<::MathExponentialFilter, Names::MathExponentialFilter>}, {nullptr, nullptr},
};

// ---- MathWeightedAverage

int averageNew(lua_State *L)
{
    const float weight = toFloat(number(L, 1));
    pushNew<::MathWeightedAverage, Names::MathWeightedAverage>(L, weight);
    return 1;
}

int averageSetWeight(lua_State *L)
{
    auto *o = check<::MathWeightedAverage, Names::MathWeightedAverage>(L, 1);
    // The weight goes through toFloat, so 1e39 becomes FLT_MAX rather than infinity.
    o->setWeight(toFloat(number(L, 2)));
    return 0;
}

int averageUpdate(lua_State *L)
{
    auto *o = check<::MathWeightedAverage, Names::MathWeightedAverage>(L, 1);
    return pushNumber(L, double(o->update(toFloat(number(L, 2)))));
}

const luaL_Reg averageMethods[] = {
    {"setWeight", averageSetWeight}, {"update", averageUpdate},
    {"__gc", collect<::MathWeightedAverage, Names::MathWeightedAverage>}, {nullptr, nullptr},
};

// ---- MathFunctions

int functionsNew(lua_State *L)
{
    pushNew<::MathFunctions, Names::MathFunctions>(L);
    return 1;
}

int functionsIsEqual(lua_State *L)
{
    check<::MathFunctions, Names::MathFunctions>(L, 1);
    const double a = number(L, 2);
    // isEqual is static, and its result reaches the script as a real Lua boolean.
    lua_pushboolean(L, ::MathFunctions::isEqual(a, number(L, 3)));
    return 1;
}

const luaL_Reg functionsMethods[] = {
    {"isEqual", functionsIsEqual}, {"__gc", collect<::MathFunctions, Names::MathFunctions>}, {nullptr, nullptr},
};

// ---- MathPID

int pidNew(lua_State *L)
{
    pushNew<::MathPID, Names::MathPID>(L);
    return 1;
}

int pidDefine(lua_State *L)
{
    auto *o = check<::MathPID, Names::MathPID>(L, 1);
    // The six numbers are arguments 2 to 7, read in order, so the first bad one raises an error
    // before define is called.
    double v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = number(L, 2 + i);
    o->define(v[0], v[1], v[2], v[3], v[4], v[5]);
    return 0;
}

int pidCalculate(lua_State *L)
{
    auto *o = check<::MathPID, Names::MathPID>(L, 1);
    // The setpoint is argument 2 and is read before argument 3, as in the append methods.
    const double setpoint = number(L, 2);
    return pushNumber(L, o->calculate(setpoint, number(L, 3)));
}

const luaL_Reg pidMethods[] = {
    {"define", pidDefine}, {"calculate", pidCalculate}, {"__gc", collect<::MathPID, Names::MathPID>}, {nullptr, nullptr},
};

// ---- MathSmooth

int smoothNew(lua_State *L)
{
    pushNew<::MathSmooth, Names::MathSmooth>(L);
    return 1;
}

int smoothSetSpeed(lua_State *L)
{
    auto *o = check<::MathSmooth, Names::MathSmooth>(L, 1);
    o->setSpeed(number(L, 2));
    return 0;
}

int smoothSetStep(lua_State *L)
{
    auto *o = check<::MathSmooth, Names::MathSmooth>(L, 1);
    o->setStep(number(L, 2));
    return 0;
}

int smoothExec(lua_State *L)
{
    auto *o = check<::MathSmooth, Names::MathSmooth>(L, 1);
    return pushNumber(L, o->exec(number(L, 2)));
}

const luaL_Reg smoothMethods[] = {
    {"setSpeed", smoothSetSpeed}, {"setStep", smoothSetStep}, {"exec", smoothExec},
    {"__gc", collect<::MathSmooth, Names::MathSmooth>}, {nullptr, nullptr},
};

// ---- ElapsedTimer

int timerNew(lua_State *L)
{
    pushNew<::ElapsedTimer, Names::ElapsedTimer>(L);
    return 1;
}

int timerStart(lua_State *L)
{
    check<::ElapsedTimer, Names::ElapsedTimer>(L, 1)->start();
    return 0;
}

int timerRestart(lua_State *L)
{
    check<::ElapsedTimer, Names::ElapsedTimer>(L, 1)->restart();
    return 0;
}

int timerMiliseconds(lua_State *L)
{
    // Times are pushed as Lua integers. Before start each reading is 0, and seconds is whole
    // milliseconds divided by 1000, so 1999 ms gives 1.
    lua_pushinteger(L, lua_Integer(check<::ElapsedTimer, Names::ElapsedTimer>(L, 1)->miliseconds()));
    return 1;
}

int timerNanoseconds(lua_State *L)
{
    lua_pushinteger(L, lua_Integer(check<::ElapsedTimer, Names::ElapsedTimer>(L, 1)->nanoseconds()));
    return 1;
}

int timerSeconds(lua_State *L)
{
    lua_pushinteger(L, lua_Integer(check<::ElapsedTimer, Names::ElapsedTimer>(L, 1)->seconds()));
    return 1;
}

// Scripts reach the millisecond reading under the name miliseconds, spelled as in the C++ method.
const luaL_Reg timerMethods[] = {
    {"start", timerStart}, {"restart", timerRestart}, {"miliseconds", timerMiliseconds},
    {"nanoseconds", timerNanoseconds}, {"seconds", timerSeconds},
    {"__gc", collect<::ElapsedTimer, Names::ElapsedTimer>}, {nullptr, nullptr},
};

} // namespace

const ClassDef mathAxisClass = {Names::MathAxis, axisNew, axisMethods};
const ClassDef mathEncoderClass = {Names::MathEncoder, encoderNew, encoderMethods};
const ClassDef mathEnvelopeClass = {Names::MathEnvelope, envelopeNew, envelopeMethods};
const ClassDef mathExponentialFilterClass = {Names::MathExponentialFilter, filterNew, filterMethods};
const ClassDef mathFunctionsClass = {Names::MathFunctions, functionsNew, functionsMethods};
const ClassDef mathPIDClass = {Names::MathPID, pidNew, pidMethods};
const ClassDef mathProportionalClass = {Names::MathProportional, proportionalNew, proportionalMethods};
const ClassDef mathSmoothClass = {Names::MathSmooth, smoothNew, smoothMethods};
const ClassDef mathWeightedAverageClass = {Names::MathWeightedAverage, averageNew, averageMethods};
const ClassDef elapsedTimerClass = {Names::ElapsedTimer, timerNew, timerMethods};

} // namespace LuaClasses
