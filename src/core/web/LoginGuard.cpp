/*
 * Counts failed logins per client under one mutex, for the request threads and the main tick.
 * Failed opens or restarts a one-minute window per client, holds the client back for a minute once
 * the window reaches kLimit, and logs counts at most once a minute per client. HeldBack only reads
 * the hold. Tick logs the counts still pending and forgets entries that have nothing left to log
 * or enforce.
 */
#include "web/LoginGuard.h"

#include "base/Logging.h"

#include <iterator>

namespace {

// IPv6 clients are keyed by the first 8 bytes of the address, their /64 prefix, so every address
// in that network shares one count; IPv4 clients are keyed by their text.
QByteArray keyOf(const QHostAddress& client) {
    if (client.protocol() != QAbstractSocket::IPv6Protocol)
        return client.toString().toLatin1();
    const Q_IPV6ADDR a = client.toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(&a), 8);
}

// The logged name is that of the first client of the /64 to fail, kept for the entry's life.
QString shownOf(const QHostAddress& client) {
    return client.protocol() == QAbstractSocket::IPv6Protocol
               ? QHostAddress(client.toIPv6Address()).toString() + QStringLiteral(" (its /64)")
               : client.toString();
}

} // namespace

int LoginGuard::HeldBack(const QHostAddress& client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.constFind(keyOf(client));
    if (it == clients_.constEnd() || it->heldUntil <= now)
        return 0;
    // Rounded up so a hold with 0.2 s left reports 1, never 0 while the client is still refused.
    return int(std::chrono::ceil<std::chrono::seconds>(it->heldUntil - now).count());
}

void LoginGuard::Failed(const QHostAddress& client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    Client& c = clients_[keyOf(client)];
    if (c.shown.isEmpty())
        c.shown = shownOf(client);
    // A new window starts when a minute has passed since its first failure; fails == 0 also
    // catches a new entry, whose firstFail is still the clock's epoch.
    if (now - c.firstFail >= kMinute || c.fails == 0) {
        c.firstFail = now;
        c.fails = 0;
    }
    ++c.unlogged;
    // The hold is set only when none is running, so failures during a hold are counted but neither
    // extend it nor repeat the warning. Example: the 20th failure within a minute refuses the
    // client until now + 60 s.
    if (++c.fails >= kLimit && c.heldUntil <= now) {
        c.heldUntil = now + kMinute;
        qCWarning(lcWeb).noquote()
            << QStringLiteral("web: %1 failed logins from %2 within a minute: refused for a "
                              "minute")
                   .arg(c.fails)
                   .arg(c.shown);
    }
    // nextLog starts at the clock's epoch, so a client's first failure is logged at once; later
    // ones gather in unlogged until a minute has passed.
    if (now >= c.nextLog)
        logFailures(c, now);
}

void LoginGuard::logFailures(Client& c, Clock::time_point now) {
    qCWarning(lcWeb).noquote()
        << QStringLiteral("web: failed logins from %1: %2").arg(c.shown).arg(c.unlogged);
    c.unlogged = 0;
    c.nextLog = now + kMinute;
}

void LoginGuard::Tick(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& c = *it;
        if (c.unlogged > 0 && now >= c.nextLog)
            logFailures(c, now);
        // An entry is dropped only when it has no pending count, no running hold and no open
        // window; dropping earlier would lose a count or end a hold early.
        const bool quiet = c.unlogged == 0 && now >= c.nextLog && now >= c.heldUntil &&
                           now - c.firstFail >= kMinute;
        it = quiet ? clients_.erase(it) : std::next(it);
    }
}
