#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// The keys of the saved-files list: a recording's opening time as "YYMMDD_HHNNSS".

// A key as the number YYMMDDHHNNSS, which orders like the times it stands for; -1 when
// the key is no opening time.
qint64 KeyStamp(QByteArrayView key);
// The same number for a time.
qint64 TimeStamp(const QDateTime& time);
QString SavedFileKey(const QDateTime& time);
// The opening time a key stands for (local time).
bool FullTime(const QString& key, QDateTime* time);
