/*
 * Defines the subsystems' logging categories and a message handler that writes each message to
 * standard error as one line. Each line holds a local timestamp, a level word and the message with
 * its control characters escaped.
 */
#include "base/Logging.h"

#include <QDateTime>

#include <cstdio>

Q_LOGGING_CATEGORY(lcShell, "tidewell.shell")
Q_LOGGING_CATEGORY(lcLang, "tidewell.lang")
Q_LOGGING_CATEGORY(lcWeb, "tidewell.web")
Q_LOGGING_CATEGORY(lcMail, "tidewell.mail")
Q_LOGGING_CATEGORY(lcStream, "tidewell.stream")
Q_LOGGING_CATEGORY(lcFiles, "tidewell.files")

namespace {

void writeLine(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Indexed by QtMsgType: debug 0, warning 1, critical 2, fatal 3, info 4.
    static const char* const kLevel[] = {"debug", "warning", "critical", "fatal", "info"};
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
         QLatin1String(" ") + QLatin1String(kLevel[type]) + QLatin1String(": ") +
         EscapeControls(message) + u'\n')
            .toUtf8();
    // Flushed after every line, so each message reaches the journal at once rather than waiting in
    // a buffer.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString EscapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0, DEL, C1 and the Unicode line and paragraph separators: anything a terminal
        // or the journal could take for the end of a line or a control sequence.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
            switch (u) {
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            default:
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            }
        } else {
            out += c;
        }
    }
    return out;
}

void InstallTimestampedLog() {
    qInstallMessageHandler(writeLine);
}
