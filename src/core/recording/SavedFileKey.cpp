/*
 * Converts a recording's opening time to and from the saved-files key "yyMMdd_HHmmss" and a number
 * whose decimal digits are YYMMDDHHNNSS with the year counted from 2000, so comparing two numbers
 * compares the times. KeyStamp checks the fixed key layout and the ranges of its fields, and
 * FullTime turns that number back into a local QDateTime.
 */
#include "recording/SavedFileKey.h"

#include <QDate>
#include <QTime>

namespace {

// The caller must keep at + 1 inside text; KeyStamp does so by checking the length first.
bool twoDigits(QByteArrayView text, qsizetype at, int* value) {
    const char hi = text[at];
    const char lo = text[at + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        return false;
    *value = (hi - '0') * 10 + (lo - '0');
    return true;
}

// Each field takes two decimal places: 2024-03-05 14:07:09 gives 240305140709, and a year before
// 2000 gives a negative number.
qint64 stampOf(int year, int month, int day, int hour, int minute, int second) {
    return (((((qint64(year) - 2000) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) *
               100 +
           second;
}

} // namespace

qint64 TimeStamp(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return stampOf(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

qint64 KeyStamp(QByteArrayView key) {
    if (key.size() != 13)
        return -1;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!twoDigits(key, 0, &year) || !twoDigits(key, 2, &month) || !twoDigits(key, 4, &day) ||
        !twoDigits(key, 7, &hour) || !twoDigits(key, 9, &minute) || !twoDigits(key, 11, &second))
        return -1;
    // QDate::isValid also rejects days a month lacks, such as "230230" for 30 February.
    if (hour > 23 || minute > 59 || second > 59 || !QDate::isValid(2000 + year, month, day))
        return -1;
    return stampOf(2000 + year, month, day, hour, minute, second);
}

QString SavedFileKey(const QDateTime& time) {
    return time.toString(QStringLiteral("yyMMdd_HHmmss"));
}

bool FullTime(const QString& key, QDateTime* time) {
    // Characters outside Latin-1 become '?', which no key holds.
    qint64 stamp = KeyStamp(key.toLatin1());
    if (stamp < 0)
        return false;
    int fields[6];
    // Peels two digits at a time from the right: 240305140709 gives 9 seconds, 7 minutes and so on
    // up to year 24.
    for (int i = 5; i >= 0; --i, stamp /= 100)
        fields[i] = int(stamp % 100);
    const QDateTime result(QDate(2000 + fields[0], fields[1], fields[2]),
                           QTime(fields[3], fields[4], fields[5]));
    if (!result.isValid())
        return false;
    *time = result;
    return true;
}
