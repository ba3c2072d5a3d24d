#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// The program's INI settings file. Nothing is cached: every call opens the file.
// Reading a key the file lacks writes the default first, so after one run the
// file lists every key the program reads.
class Config : public QObject
{
    Q_OBJECT

public:
    static Config *instance();

    QVariant getValue(const QString &key, const QVariant &defaultValue);
    int getInt(const QString &key, int defaultValue);
    double getDouble(const QString &key, double defaultValue);
    QString getString(const QString &key, const QString &defaultValue);

    void setInt(const QString &key, int value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);

    // False when the file is there but does not read as an INI file: it holds
    // control bytes, or lines of another kind and no key=value line. Such a
    // file is never written over: reads give the defaults and store nothing,
    // and a write first moves it aside.
    bool isReadable() const;
    // The lines (counted from 1) of a readable file that are neither blank, a
    // comment, a [section] nor a key=value pair. The keys around them are read;
    // the first write, which drops them, first copies the whole file aside
    // under the name moveFileAside would give it, once.
    QList<int> unreadLines() const;
    // Moves a file that does not read as an INI file to "<file>.bad" (see
    // moveFileAside); the new name, or an empty text when none was moved.
    QString moveAsideIfUnreadable();

    // Relative to the working folder unless absolute; assigned once at start-up.
    QString fileName = QStringLiteral("config.ini");

private:
    Config() = default;
    void setValue(const QString &key, const QVariant &value);
};
