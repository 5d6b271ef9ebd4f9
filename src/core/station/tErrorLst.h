#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

struct ErrorEntry {
    QDateTime Time;
    QString TimeText; // ShownTime
    QString Text;     // max 255
};

// A station's status block, read by the main window, the web page and the notices.
struct tErrorLst {
    QList<ErrorEntry> ErrorList; // the newest 64
    int ErrorCount = 0;          // errors since creation
    QString StatusText;
    quint32 StatusTextColor = 0; // 0x00BBGGRR
    quint32 StatusBackColor = 0;
};
