#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What curl saw of one answer.
struct Reply {
    int status = 0; // 0: no answer
    bool newConnection = false;
    QByteArray contentType, authenticate, cacheControl, frameOptions, retryAfter, allow;
    QString body; // from windows-1251
};

// curl in a process of its own: one request per URL, in order, over as few connections
// as it can. The test's event loop (and with it the program's main tick) does not run
// meanwhile.
QList<Reply> CurlAll(const TestFolder& folder, const QStringList& options, const QStringList& urls);
Reply Curl(const TestFolder& folder, const QStringList& options, const QString& url);
