/*
 * Turns the file-name template into one anchored regular expression over whole paths. Literal text
 * is escaped, date and time fields become digits or locale names, and any recording extension ends
 * the pattern. The first token is joined to the root, and the part up to its last slash becomes
 * the folder a scan starts in; slashes in later text count the folders below it. Year, month, day,
 * hour, minute and second fields capture into named groups, which timeOf reads back into the
 * opening time that Matches reports.
 */
#include "recording/RecordingNamePattern.h"

#include "recording/FileNames.h"
#include "recording/RecordingKind.h"

namespace {

// Texts the locale fills in (a whole date or time, a day's name): anything in one folder.
const QString kAnyText = QStringLiteral("[^/]+?");

// A number of up to `width` digits, or of exactly `width` when it is written padded.
QString digits(bool padded, int width) {
    // Example: digits(true, 2) gives \d{2}, and digits(false, 2) gives \d{1,2}.
    return padded ? QStringLiteral("\\d{%1}").arg(width) : QStringLiteral("\\d{1,%1}").arg(width);
}

// Any of the texts, in a group that captures nothing.
QString anyOf(const QStringList& texts) {
    QStringList escaped;
    for (const QString& t : texts)
        escaped << QRegularExpression::escape(t);
    return QStringLiteral("(?:%1)").arg(escaped.join(u'|'));
}

} // namespace

RecordingNamePattern::RecordingNamePattern(const QString& root, const QString& tmpl,
                                           const QString& fileDir, const QLocale& locale)
    : locale_(locale) {
    QString pattern;
    bool first = true;
    for (const TemplateToken& t : TemplateTokens(tmpl, locale)) {
        // The first token always enters this branch, even when it is a field, so the root comes
        // before anything else in the pattern.
        if (t.kind == TemplateToken::Kind::Text || first) {
            // Only the template names the station's folder, never the root.
            QString text = t.kind == TemplateToken::Kind::Text ? t.text : QString();
            text = FoldSeparators((first ? root + u'/' : QString()) +
                                  text.replace(QLatin1String("RR"), fileDir));
            if (first)
                base_ = text.left(text.lastIndexOf(u'/') + 1);
            else
                depth_ += int(text.count(u'/'));
            pattern += QRegularExpression::escape(text);
            first = false;
        }
        if (t.kind == TemplateToken::Kind::Field)
            pattern += fieldPattern(t.field, t.count);
        else if (t.kind == TemplateToken::Kind::AmPm)
            pattern += t.text == QLatin1String("ampm") ? anyOf({locale.amText(), locale.pmText()})
                                                       : anyOf(t.text.split(u'/'));
    }
    // With no tokens, only a file named by an extension alone directly under the root matches.
    if (first) { // an empty template
        base_ = root + u'/';
        pattern = QRegularExpression::escape(base_);
    }
    // Encoded recordings, and those kept as broadcast in their stream's own format.
    regex_.setPattern(u'^' + pattern + anyOf(RecordingExtensions()) + u'$');
}

QString RecordingNamePattern::group(const char* name, const QString& pattern) {
    const QString n = QLatin1String(name);
    // A name can be a named group only once in a pattern. A repeated field matches without
    // capturing, so its first occurrence gives the value.
    if (groups_.contains(n))
        return QStringLiteral("(?:%1)").arg(pattern);
    groups_ << n;
    return QStringLiteral("(?<%1>%2)").arg(n, pattern);
}

QString RecordingNamePattern::fieldPattern(QChar field, int count) {
    QStringList months, days;
    // Three letters select short names; more letters select long ones.
    const auto form = count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
    for (int m = 1; m <= 12; ++m)
        months << locale_.standaloneMonthName(m, form);
    for (int d = 1; d <= 7; ++d)
        days << locale_.standaloneDayName(d, form);
    switch (field.unicode()) {
    case u'D':
        // One or two letters give a day number. Three or four give a weekday name, which captures
        // nothing. Longer runs match any text.
        return count <= 2 ? group("d", digits(count == 2, 2)) : count <= 4 ? anyOf(days) : kAnyText;
    case u'M':
        return count <= 2 ? group("m", digits(count == 2, 2)) : group("mon", anyOf(months));
    case u'Y':
        // YY is always exactly two digits, and timeOf adds 2000 to it. Longer year fields take
        // four digits.
        return count <= 2 ? group("yy", digits(true, 2)) : group("y", digits(true, 4));
    case u'H':
        return group("h", digits(count >= 2, 2));
    case u'N':
        return group("n", digits(count >= 2, 2));
    case u'S':
        return group("s", digits(count >= 2, 2));
    case u'Z':
        // Z takes up to three digits, or exactly three when written with three or more letters. It
        // is not captured.
        return digits(count >= 3, 3);
    default: // a time, or a date and time, as the locale writes them
        return kAnyText;
    }
}

bool RecordingNamePattern::Matches(const QString& path, QDateTime* opened) const {
    const QRegularExpressionMatch match = regex_.match(path);
    if (!match.hasMatch())
        return false;
    const QDateTime time = timeOf(match);
    // A path that matches but yields no full time still counts, and *opened keeps whatever the
    // caller put there.
    if (time.isValid())
        *opened = time;
    return true;
}

QDateTime RecordingNamePattern::timeOf(const QRegularExpressionMatch& m) const {
    const QString yy = m.captured(u"yy");
    // Example: a YY capture of "07" gives 2007. With neither year group, year is 0 and no time
    // results.
    const int year = groups_.contains(QLatin1String("y")) ? m.captured(u"y").toInt()
                     : yy.isEmpty()                       ? 0
                                                          : 2000 + yy.toInt();
    int month = m.captured(u"m").toInt();
    // Each month is tried in its short and then its long form until one equals the captured name.
    if (groups_.contains(QLatin1String("mon")))
        for (int i = 1; i <= 12 && month == 0; ++i)
            for (const auto form : {QLocale::ShortFormat, QLocale::LongFormat})
                if (locale_.standaloneMonthName(i, form) == m.captured(u"mon"))
                    month = i;
    const QDate date(year, month, m.captured(u"d").toInt());
    // A missing hour, minute or second reads as 0, so a template with only a date yields midnight.
    // A missing day or month also reads as 0, which makes the date invalid.
    const QTime time(m.captured(u"h").toInt(), m.captured(u"n").toInt(), m.captured(u"s").toInt());
    return date.isValid() && time.isValid() && year > 0 ? QDateTime(date, time) : QDateTime();
}
