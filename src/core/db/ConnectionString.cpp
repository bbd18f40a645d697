#include "core/db/ConnectionString.h"

#include <QUrl>
#include <QUrlQuery>

namespace selvo::db {

namespace {

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool parsePort(const QString& text, int* port) {
    bool ok = false;
    const int p = text.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

// One keyword of either form.
bool apply(const QString& key, const QString& value, ConnectionConfig& config, QString* error) {
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
        if (value.contains(QLatin1Char(',')))
            return fail(error, QStringLiteral("只能指定一台数据库服务器：%1").arg(value));
        config.host = value;
    } else if (key == QLatin1String("port")) {
        if (!parsePort(value, &config.port))
            return fail(error, QStringLiteral("端口必须是 1 到 65535 之间的整数：%1").arg(value));
    } else if (key == QLatin1String("dbname")) {
        config.name = value;
    } else if (key == QLatin1String("user")) {
        config.user = value;
    } else if (key == QLatin1String("password")) {
        config.password = value;
    } else if (key == QLatin1String("sslmode")) {
        if (!IsValidSslMode(value))
            return fail(error, QStringLiteral("未知的 sslmode：%1").arg(value));
        config.sslmode = value;
    } else if (key == QLatin1String("connect_timeout") || key == QLatin1String("application_name")) {
        // Set by the program itself; accepted so a connection string copied from psql still works.
    } else {
        return fail(error, QStringLiteral("不支持的连接设置：%1").arg(key));
    }
    return true;
}

// The text with the password of its user part (scheme://user:password@...) blotted out.
QString withoutPassword(QString text) {
    const int scheme = text.indexOf(QLatin1String("://"));
    const int at = text.indexOf(QLatin1Char('@'), scheme + 3);
    if (scheme < 0 || at < 0)
        return text;
    const int colon = text.indexOf(QLatin1Char(':'), scheme + 3);
    if (colon < 0 || colon > at)
        return text;
    const QString password = text.mid(colon + 1, at - colon - 1);
    if (password.isEmpty())
        return text;
    text.replace(password, QStringLiteral("******"));
    const QString decoded = QUrl::fromPercentEncoding(password.toUtf8());
    if (decoded.size() >= 4)
        text.replace(decoded, QStringLiteral("******"));
    return text;
}

bool parseUri(const QString& text, ConnectionConfig& config, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(error, QStringLiteral("连接地址无效：%1").arg(withoutPassword(url.errorString())));
    ConnectionConfig parsed = config;
    if (!url.userName().isEmpty())
        parsed.user = url.userName(QUrl::FullyDecoded);
    if (!url.password().isEmpty())
        parsed.password = url.password(QUrl::FullyDecoded);
    if (!url.host().isEmpty())
        parsed.host = url.host(QUrl::FullyDecoded);
    if (url.port() != -1)
        parsed.port = url.port();
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1)
        parsed.name = path.mid(1);
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!apply(key, value, parsed, error)) {
            if (error && !parsed.password.isEmpty())
                error->replace(parsed.password, QStringLiteral("******"));
            return false;
        }
    }
    config = parsed;
    return true;
}

// keyword = value pairs; values may be single-quoted, with \' and \\ inside quotes.
bool parseKeywords(const QString& text, ConnectionConfig& config, QString* error) {
    ConnectionConfig parsed = config;
    int i = 0;
    const int n = text.size();
    auto skipSpace = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= n)
            break;
        const int keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipSpace();
        // The text itself is never shown: it may be the part of a password after a space.
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('='))
            return fail(error, QStringLiteral("应为“名称=值”（第 %1 个字符处）").arg(keyStart + 1));
        ++i;
        skipSpace();
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text[i++];
                if (c == QLatin1Char('\\') && i < n) {
                    value += text[i++];
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return fail(error, QStringLiteral("引号未闭合：%1").arg(key));
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        if (!apply(key, value, parsed, error)) {
            // After a password, an unknown word may be the rest of it.
            if (!parsed.password.isEmpty() && error)
                *error = QStringLiteral("连接字符串第 %1 个字符处的设置有误").arg(keyStart + 1);
            return false;
        }
    }
    config = parsed;
    return true;
}

} // namespace

bool IsValidSslMode(const QString& mode) {
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

bool ParsePgConnectionString(const QString& text, ConnectionConfig& config, QString* error) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fail(error, QStringLiteral("连接字符串为空"));
    ConnectionConfig parsed = config;
    const bool ok = t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))
                        ? parseUri(t, parsed, error)
                        : parseKeywords(t, parsed, error);
    if (!ok)
        return false;
    parsed.engine = Engine::Postgres;
    config = parsed;
    return true;
}

} // namespace selvo::db
