/*
 * Registers each family in the table with Qt's font substitution, so a font request naming an
 * absent family falls back to the listed replacement.
 */
#include "resources/FontSubstitutes.h"

#include <QFont>

namespace {

struct Substitute
{
    const char *family;
    const char *with;
};

// Pairs of family names: the family as requested, then its substitute.
const Substitute substitutes[] = {
    {"Consolas", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Segoe UI", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"Swis721 Cn BT", "DejaVu Sans Condensed"},
    {"LCD_MONO", "DSEG7 Classic"},
};

} // namespace

void FontSubstitutes::install()
{
    for (const Substitute &s : substitutes)
        QFont::insertSubstitution(QString::fromLatin1(s.family), QString::fromLatin1(s.with));
}
