#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

// The file-name template language: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn,
// s ss, z zzz (letters in any case), quoted text copied as is, and an m or mm right
// after an h token (the nearest letter outside quotes) giving minutes; c, t, tt,
// am/pm, a/p, ampm, / and : follow the locale. Names come from the locale.
QString FormatFileTemplate(const QString& tmpl, const QDateTime& time,
                           const QLocale& locale = QLocale());

// One piece of a template: text copied as it is (with the locale's date and time
// separators in it), a date or time field, or an am/pm marker.
struct TemplateToken {
    enum class Kind { Text, Field, AmPm };
    Kind kind = Kind::Text;
    QString text;  // Text: the text; AmPm: the marker's form, "am/pm", "a/p" or "ampm"
    QChar field;   // Field: D M Y H N S Z T or C (minutes are N)
    int count = 0; // Field: how many letters
};
QList<TemplateToken> TemplateTokens(const QString& tmpl, const QLocale& locale);

// Root + formatted template + the extension (".MP3" for encoded recordings, the codec's
// own for those kept as broadcast), every "RR" of the template part replaced by the
// station's folder; "\" and "/" both separate folders, written as "/" with doubles
// folded. An empty root means "Record" in the program's folder.
QString RecordingFileName(const QString& root, const QString& programDir, const QString& tmpl,
                          const QString& fileDir, const QDateTime& time,
                          const QString& extension = QStringLiteral(".MP3"));

// A path with "\" and "/" both as "/", doubles folded.
QString FoldSeparators(QString path);

// The root of all recordings, "/"-separated, without a trailing separator.
QString RecordingRoot(const QString& root, const QString& programDir);

// The name shown for a recording: the path below the root, starting with "/".
QString RecordingDisplayName(const QString& fileName, const QString& recordingRoot);

// The template preview: "\" + formatted template + ".MP3", "RR" shown as
// "{name radio}".
QString TemplatePreview(const QString& tmpl, const QDateTime& time);
