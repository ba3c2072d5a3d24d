/*
 * Builds the Lua editor's completer from one fixed word list, created once and shared by every
 * completer.
 */
#include "service/scripting/LuaCompleter.h"

#include <QAbstractItemView>
#include <QStringListModel>

const QStringList &LuaCompleter::words()
{
    // Keep the entries in case-insensitive order: with a sorted-model setting the completer
    // searches the list by halving it, so an entry out of place may never be offered.
    static const QStringList list = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in", "local",
        "MathAxis", "MathConvertion",
        "MathConvertion:celsius_to_fahrenheit()", "MathConvertion:celsius_to_kelvin()",
        "MathConvertion:celsius_to_rankine()", "MathConvertion:fahrenheit_to_celsius()",
        "MathConvertion:fahrenheit_to_kelvin()", "MathConvertion:fahrenheit_to_rankine()",
        "MathConvertion:feet_to_meters()", "MathConvertion:hpa_to_inhg()", "MathConvertion:inhg_to_hpa()",
        "MathConvertion:kelvin_to_celsius()", "MathConvertion:kelvin_to_fahrenheit()",
        "MathConvertion:kelvin_to_rankine()", "MathConvertion:kg_to_lbs()", "MathConvertion:lbs_to_kg()",
        "MathConvertion:meters_to_feet()", "MathConvertion:newtonmeter_to_poundfoot()",
        "MathConvertion:poundfoot_to_newtonmeter()", "MathConvertion:pph_to_galh()", "MathConvertion:psf_to_psi()",
        "MathConvertion:psi_to_psf()", "MathConvertion:rankine_to_celsius()", "MathConvertion:rankine_to_fahrenheit()",
        "MathConvertion:rankine_to_kelvin()",
        "MathEncoder", "MathEnvelope", "MathFunctions", "MathPID", "MathProportional", "MathSmooth",
        "nil", "not", "or", "repeat", "return", "SoundWav", "then", "true", "until", "VarNode", "while",
    };
    return list;
}

LuaCompleter::LuaCompleter(QObject *parent)
    : QCompleter(parent)
{
    // The model is parented to the completer and is deleted with it.
    setModel(new QStringListModel(words(), this));
    setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    setCaseSensitivity(Qt::CaseInsensitive);
    // With wrap-around off, moving past the last or first entry of the popup does not jump to the
    // other end.
    setWrapAround(false);
    popup()->setStyleSheet(QStringLiteral("font: \"Consolas\""));
}
