#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Named texts kept in one JSON file, each with a signature, so that a text
// changed outside the program reads back as empty instead of being run. Works
// in memory; the owner calls load and save. Silent on failure: the owner logs,
// using errorString() and movedAside(). Not for use from two threads at once.
class JsonStore
{
public:
    JsonStore() = default;

    // False when the file is missing, unreadable, does not parse or its root is
    // not an object; the entries then stay as they were and the file is kept.
    bool load();
    // Writes the entries atomically. A file already there that cannot be read
    // as a JSON object is first renamed to "<file>.bad" (or "<file> (2).bad",
    // ...); when that rename fails nothing is written and the result is false.
    bool save();

    void setValue(const QString &key, const QString &text);
    // The stored text when its entry checks, else the empty text.
    QString getValue(const QString &key) const;
    // Removes the key only when its value is an entry object.
    void remove(const QString &key);
    QStringList keys() const;
    // The first key, in the order of keys(), whose entry reads as empty because
    // it is not an entry of this store's kind (a member of another type, a
    // value that is no text) or its signature does not match; empty when all check.
    QString firstBadKey() const;
    // Writes the key's text (UTF-8, nothing added) to the file; false, and no
    // file touched, when the text or the path is empty.
    bool exportValue(const QString &key, const QString &filePath) const;

    // Why the last load, save or export failed; empty after a success.
    QString errorString() const { return m_error; }
    // Where the last save moved an unreadable file; empty when it moved none.
    QString movedAside() const { return m_movedAside; }

    QString fileName;
    bool encoded = true;

private:
    static QString signatureOf(const QString &text);
    // The text of an entry that checks; false for anything else.
    bool entryText(const QJsonValue &entry, QString *text) const;
    bool moveAsideIfBad();

    QJsonObject m_entries;
    mutable QString m_error;
    QString m_movedAside;
};
