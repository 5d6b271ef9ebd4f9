/*
 * Runs curl once for a list of URLs and turns its per-request write-out lines into Reply values.
 * Each URL gets its own body file in the test folder. curl prints one tab-separated line per
 * finished transfer, so line i pairs with body file i. That file is decoded from windows-1251 and
 * then deleted.
 */
#include "WebClient.h"

#include "ChildProcess.h"
#include "lang/Charset.h"

#include <QFile>

#include <gtest/gtest.h>

QList<Reply> CurlAll(const TestFolder& folder, const QStringList& options,
                     const QStringList& urls) {
    // The field order in this write-out format must match the indices read back below: status at
    // 0, connection count at 1, then six headers. A missing field reads as empty, so status stays
    // 0.
    QStringList args{"-s", "-w",
                     "%{http_code}\t%{num_connects}\t%header{content-type}\t"
                     "%header{www-authenticate}\t%header{cache-control}\t"
                     "%header{x-frame-options}\t%header{retry-after}\t%header{allow}\n"};
    args << options;
    for (int i = 0; i < urls.size(); ++i)
        args << "-o" << folder.path(QStringLiteral("body%1").arg(i)) << urls[i];
    ChildProcess curl;
    EXPECT_TRUE(curl.start("curl", args));
    QList<Reply> replies;
    QByteArray line;
    // A 30-second read timeout or an early end of output stops the loop with fewer replies, which
    // the size check below reports.
    for (int i = 0; i < urls.size() && curl.readLine(&line, 30000); ++i) {
        const QList<QByteArray> f = line.split('\t');
        Reply r;
        r.status = f.value(0).toInt();
        r.newConnection = f.value(1).toInt() > 0;
        r.contentType = f.value(2);
        r.authenticate = f.value(3);
        r.cacheControl = f.value(4);
        r.frameOptions = f.value(5);
        r.retryAfter = f.value(6);
        r.allow = f.value(7);
        const QString body = folder.path(QStringLiteral("body%1").arg(i));
        Charset::Decode(folder.read(QStringLiteral("body%1").arg(i)), "WINDOWS-1251", &r.body);
        QFile::remove(body);
        replies << r;
    }
    EXPECT_EQ(replies.size(), urls.size());
    curl.wait(10000);
    return replies;
}

Reply Curl(const TestFolder& folder, const QStringList& options, const QString& url) {
    return CurlAll(folder, options, {url}).value(0);
}
