#pragma once

#include <QCompleter>
#include <QStringList>

// The word completer of the Lua editor: Lua's keywords and the classes scripts
// use, offered in a popup by Ctrl+Space.
class LuaCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit LuaCompleter(QObject *parent = nullptr);

    // The words in case-insensitive alphabetical order, which the completer's
    // sorted-model setting relies on.
    static const QStringList &words();
};
