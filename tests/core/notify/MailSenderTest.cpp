#include "notify/MailSender.h"
#include "SmtpServer.h"
#include "TestSupport.h"
#include "notify/MailMessage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class Mail : public ::testing::Test {
protected:
    MailSettings settings(quint16 port) {
        MailSettings s;
        s.Responser = "ops@example.org";
        s.Sender = "tidewell@example.org";
        s.User = "robot";
        s.Account = {"127.0.0.1", port, false, true, "robot", "s3cret", true};
        s.Charset = "windows-1251";
        return s;
    }
    // One step from now, waited for; the progress texts it showed.
    QStringList step(const MailSettings& s) {
        QStringList shown;
        QObject::connect(&sender, &MailSender::ShowMailProgress,
                         [&](const QString& text, const QString&) { shown << text; });
        now += 60000;
        sender.SendMailStep(s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sender.StepRunning(); }, 30000));
        QObject::disconnect(&sender, &MailSender::ShowMailProgress, nullptr, nullptr);
        return shown;
    }

    std::atomic<quint64> now{1000};
    MailQueue queue;
    MailSender sender{queue, [this] { return now.load(); }};
};

} // namespace

TEST_F(Mail, EachNoticeIsOneMessageOverOneConnectionInOrder) {
    SmtpServer server;
    ASSERT_TRUE(server.start({"--user", "robot", "--password", "s3cret"}));
    // A silence notice: the event, a bare CR, the line of its own.
    queue.QueueNotice("a@example.org; b@example.org", QString::fromUtf8("Радио"),
                      QString::fromUtf8("Silence\rТишина в канале!"));
    queue.QueueNotice("", "  Jazz  ", "Connection restored");
    queue.QueueNotice("c@example.org", "Tidewell", QString(300, u'x'));
    const QString longAscii = QStringList(30, "Jazz FM").join(u' ');
    const QString longCyrillic = QString::fromUtf8("Радио Свобода ").repeated(12).trimmed();
    queue.QueueNotice("", longAscii, "text");
    queue.QueueNotice("", longCyrillic, "text");
    MailSettings s = settings(server.port());
    s.Sender += "\r\n"; // pasted with its line end: MAIL FROM gets no line of its own
    step(s);

    const QList<QJsonObject> m = server.waitForMessages(5);
    ASSERT_EQ(m.size(), 5);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(sender.NextMailStep(), now + 1000);
    for (const QJsonObject& message : m) {
        EXPECT_EQ(message["connection"].toInt(), 1);
        EXPECT_EQ(message["mail_from"].toString(), "tidewell@example.org");
        EXPECT_EQ(message["from"].toString(), "Tidewell <tidewell@example.org>");
        EXPECT_EQ(message["to"].toString(), "<ops@example.org>");
        EXPECT_FALSE(message["bcc_header"].toBool());
        EXPECT_EQ(message["charset"].toString(), "windows-1251");
    }
    EXPECT_EQ(m[0]["rcpt_tos"].toArray(),
              QJsonArray({"ops@example.org", "a@example.org", "b@example.org"}));
    EXPECT_EQ(m[0]["subject"].toString(), QString::fromUtf8("Радио"));
    EXPECT_TRUE(m[0]["raw_subject"].toString().startsWith("=?windows-1251?B?"));
    const QJsonArray body = m[0]["body_lines"].toArray();
    EXPECT_EQ(body[0].toString(), "Silence");
    EXPECT_EQ(body[1].toString(), QString::fromUtf8("Тишина в канале!"));
    EXPECT_EQ(body[2].toString(), QString(16, u'_'));
    EXPECT_EQ(body[3].toString(), QString::fromUtf8("Радио"));
    EXPECT_FALSE(body[4].toString().isEmpty());
    EXPECT_EQ(m[1]["rcpt_tos"].toArray(), QJsonArray({"ops@example.org"}));
    EXPECT_EQ(m[1]["subject"].toString(), "Jazz");
    EXPECT_EQ(m[1]["body_lines"].toArray()[2].toString(), "  Jazz  ");
    EXPECT_EQ(m[2]["body_lines"].toArray()[0].toString(), QString(255, u'x'));
    // Folded subjects read back whole.
    EXPECT_EQ(m[3]["subject"].toString(), longAscii);
    EXPECT_EQ(m[4]["subject"].toString(), longCyrillic);
    EXPECT_EQ(sender.Counts().Sent, 5u);
    EXPECT_EQ(sender.Counts().Failed, 0u);
}

TEST_F(Mail, FailuresKeepTheNoticesAndWaitHalfAMinute) {
    queue.QueueNotice("", "One", "first");
    queue.QueueNotice("", "Two", "second");
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 refused = closed.serverPort();
    closed.close();
    QStringList shown = step(settings(refused));
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.First()->Subject, "One");
    EXPECT_EQ(sender.NextMailStep(), now + 30000);
    EXPECT_FALSE(shown.last().isEmpty());   // the error
    sender.SendMailStep(settings(refused)); // too early: nothing happens
    EXPECT_FALSE(sender.StepRunning());

    SmtpServer server;
    ASSERT_TRUE(server.start({"--user", "robot", "--password", "other"}));
    step(settings(server.port()));
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(sender.NextMailStep(), now + 30000);

    // Without a user name there is nobody to send as: the notices are dropped, and the
    // log says how many.
    LogCapture log;
    MailSettings noUser = settings(server.port());
    noUser.User.clear();
    step(noUser);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(sender.NextMailStep(), now + 1000);
    EXPECT_EQ(log.Lines("mail: 2 notices dropped").size(), 1);
    // Each failed step counts once; nothing went out; the two dropped are counted.
    EXPECT_EQ(sender.Counts().Failed, 2u);
    EXPECT_EQ(sender.Counts().Sent, 0u);
    EXPECT_EQ(sender.Counts().Dropped, 2u);
}

// An idle step (every second) must not close the window that shows why the test
// message failed.
TEST_F(Mail, TheTestMessagesErrorStaysShown) {
    QStringList shown;
    int closed = 0;
    QObject here; // the signals come over to this thread
    QObject::connect(&sender, &MailSender::ShowMailProgress, &here,
                     [&](const QString& text, const QString&) { shown << text; });
    QObject::connect(&sender, &MailSender::CloseMailProgress, &here, [&] { ++closed; });
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 refused = probe.serverPort();
    probe.close();
    sender.SendTestEmail(settings(refused), "test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 3; }, 10000));
    EXPECT_TRUE(shown.last().contains("Couldn't connect")) << shown.last().toStdString();
    for (int i = 0; i < 3; ++i)
        step(settings(refused));
    QTest::qWait(100);
    EXPECT_EQ(closed, 0);
}

// A server that checks a message for longer than 10 s before it answers the end of DATA
// gets it once.
TEST_F(Mail, TheAnswerToAMessageIsWaitedForMinutes) {
    SmtpServer server;
    ASSERT_TRUE(server.start({"--data-delay", "12"}));
    queue.QueueNotice("", "Jazz", "Silence");
    MailSettings s = settings(server.port());
    s.Account.Auth = false;
    step(s);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(sender.NextMailStep(), now + 1000);
    EXPECT_EQ(server.waitForMessages(2, 1000).size(), 1);
}

TEST_F(Mail, RefusedAddressesMissOnlyTheirCopy) {
    SmtpServer server;
    ASSERT_TRUE(server.start({"--refuse", "bad@example.org", "--defer", "busy@example.org"}));
    LogCapture log;
    MailSettings s = settings(server.port());
    s.Account.Auth = false;
    // A mistyped blind copy: the others get the notice, the log names the address.
    queue.QueueNotice("bad@example.org; c@example.org", "Jazz", "Silence");
    step(s);
    EXPECT_EQ(queue.Count(), 0);
    ASSERT_EQ(server.waitForMessages(1).size(), 1);
    EXPECT_EQ(server.waitForMessages(1)[0]["rcpt_tos"].toArray(),
              QJsonArray({"ops@example.org", "c@example.org"}));
    EXPECT_EQ(log.Lines("mail: \"Jazz\" did not go to bad@example.org: 550 5.1.1").size(), 1);

    // Refused for now: tried again and again, never dropped.
    s.Responser = "busy@example.org";
    queue.QueueNotice("", "Rock", "Silence");
    for (int i = 0; i < MailSender::kRefusals + 1; ++i) {
        step(s);
        EXPECT_EQ(sender.NextMailStep(), now + 30000);
    }
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_TRUE(log.Lines("451 4.3.0").size() >= MailSender::kRefusals + 1);

    // Refused for good: dropped after a few tries with the server's words, and the
    // notices behind it go out.
    queue.Clear();
    s.Responser = "bad@example.org";
    queue.QueueNotice("", "Pop", "Silence");
    queue.QueueNotice("c@example.org", "Folk", "Silence");
    for (int i = 0; i < MailSender::kRefusals; ++i)
        step(s);
    EXPECT_EQ(queue.Count(), 1);
    const QStringList dropped = log.Lines("mail: \"Pop\" dropped after 3 refusals");
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(sender.Counts().Dropped, 1u);
    EXPECT_TRUE(dropped[0].contains("550 5.1.1 <bad@example.org>: Recipient address rejected"))
        << dropped[0].toStdString();
    step(s);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(server.waitForMessages(2)[1]["rcpt_tos"].toArray(), QJsonArray({"c@example.org"}));
}

TEST_F(Mail, NothingWaitsLongOnAServerThatStopsAnswering) {
    MailSettings s = settings(0);
    s.Account.Auth = false;
    // Silent after the last message: the goodbye is given up after a few seconds.
    {
        SmtpServer server;
        ASSERT_TRUE(server.start({"--stall-quit"}));
        s.Account.Port = server.port();
        queue.QueueNotice("", "Jazz", "Silence");
        QElapsedTimer timer;
        timer.start();
        step(s);
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_EQ(queue.Count(), 0);
        EXPECT_EQ(server.waitForMessages(1).size(), 1);
    }
    // Silent after DATA: stopping the program does not wait for it at all.
    SmtpServer server;
    ASSERT_TRUE(server.start({"--data-delay", "3600"}));
    s.Account.Port = server.port();
    queue.QueueNotice("", "Rock", "Silence");
    bool sending = false;
    QObject here;
    QObject::connect(&sender, &MailSender::ShowMailProgress, &here,
                     [&](const QString& text, const QString&) { sending |= text == "Silence"; });
    now += 60000;
    sender.SendMailStep(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending; }, 10000));
    QTest::qWait(500);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    sender.Stop();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(log.Lines("mail: 1 notices not sent: the program ends").size(), 1);
}

TEST_F(Mail, SelfSignedCertificatesOnlyWhenAllowed) {
    SmtpServer server;
    ASSERT_TRUE(server.start({"--tls"}));
    MailSettings s = settings(server.port());
    s.Account.UseSSL = true;
    s.Account.Auth = false;
    queue.QueueNotice("", "Jazz", "Silence");
    const QStringList shown = step(s);
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_TRUE(shown.last().contains("MailVerifyCert")) << shown.join('|').toStdString();

    s.Account.VerifyCert = false;
    step(s);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(server.waitForMessages(1).size(), 1);
}

TEST(MailMessage, HeadersStayOneLineAndAddressListsSplit) {
    EXPECT_EQ(SplitAddresses(" a@x, b@y;;c@z ; "), QStringList({"a@x", "b@y", "c@z"}));
    MailMessage m;
    m.FromAddress = "me@x";
    m.FromName = "Tidewell";
    m.To = {"you@y"};
    m.Subject = "Jazz\r\nBcc: victim@z";
    m.Body = {"text"};
    m.Date = QDateTime::currentDateTime();
    const QByteArray message = ComposeMessage(m, "windows-1251");
    EXPECT_TRUE(message.contains("Subject: Jazz  Bcc: victim@z\r\n"));
    EXPECT_FALSE(message.contains("\nBcc:"));
    // Long subjects are folded: plain text at its blanks within 78 characters a line,
    // encoded words within 76, counting "Subject: " on the first line.
    const auto lines = [](const QByteArray& value) { return ("Subject: " + value).split('\n'); };
    for (const QString& subject :
         {QStringList(20, "Jazz").join(u' '), QString(85, u'J'),
          QString::fromUtf8("Радио ").repeated(20), QString::fromUtf8("Ж").repeated(40)}) {
        const QByteArray value = IdMessageInitializeISO(subject, "windows-1251", 9);
        const int limit = value.startsWith("=?") ? 76 : 78;
        for (const QByteArray& line : lines(value))
            EXPECT_LE(line.size() - (line.endsWith('\r') ? 1 : 0), limit) << value.toStdString();
        EXPECT_GT(lines(value).size(), 1) << value.toStdString();
    }
    EXPECT_EQ(IdMessageInitializeISO("Jazz  FM", "windows-1251", 9), "Jazz  FM");
    EXPECT_EQ(IdMessageInitializeISO(QStringList(20, "Jazz").join(u' '), "windows-1251", 9),
              QStringList(14, "Jazz").join(u' ') + "\r\n " + QStringList(6, "Jazz").join(u' '));
    // TLS from the first byte, but never on the submission port, where it starts later.
    SmtpAccount a;
    a.Host = "mail.x";
    a.UseSSL = true;
    a.Port = 465;
    EXPECT_EQ(SmtpUrl(a), "smtps://mail.x:465");
    a.Port = 587;
    EXPECT_EQ(SmtpUrl(a), "smtp://mail.x:587");
    a.UseSSL = false;
    a.Port = 25;
    EXPECT_EQ(SmtpUrl(a), "smtp://mail.x:25");
}
