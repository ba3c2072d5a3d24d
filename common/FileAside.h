#pragma once

#include <QString>

// Renames a file the program cannot read, and would otherwise write over, to
// "<file>.bad" (or "<file> (2).bad", "<file> (3).bad", ... when that name is
// taken), so that the user's text is never lost. The new name, or an empty text
// when the rename failed.
QString moveFileAside(const QString &fileName);
// Copies, under the same free name, a file whose next write would drop part of
// it. The copy's name, or an empty text when the copy failed.
QString copyFileAside(const QString &fileName);
