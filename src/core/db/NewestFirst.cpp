#include "core/db/NewestFirst.h"

#include "core/db/Database.h"

#include <QDate>
#include <QTime>

#include <utility>

namespace selvo::db {

NewestFirstPages::NewestFirstPages(Database& db, QString from, QString dateColumn, QString idColumn)
    : m_db(db), m_from(std::move(from)), m_date(std::move(dateColumn)), m_id(std::move(idColumn)),
      m_postgres(db.engine() == Engine::Postgres) {
    skipNullsWhenNone();
}

void NewestFirstPages::skipNullsWhenNone() {
    if (done() || !readingNulls())
        return;
    // Unknown (the database failed): read them as usual.
    const auto any =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1) s")
                        .arg(m_from, m_date));
    if (any && any->toInt() == 0)
        ++m_phase;
}

bool NewestFirstPages::readingNulls() const {
    // Descending, PostgreSQL puts NULL first and SQLite last.
    return (m_phase == 0) == m_postgres;
}

SqlPart NewestFirstPages::condition() const {
    if (readingNulls()) {
        if (!m_started)
            return {m_date + QStringLiteral(" IS NULL"), {}};
        return {m_date + QStringLiteral(" IS NULL AND ") + m_id + QStringLiteral(" < ?"), {m_lastId}};
    }
    if (!m_started)
        return {m_date + QStringLiteral(" IS NOT NULL"), {}};
    // A row value, so that the engine reads on along its index from that row.
    const QString date = m_postgres ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
    return {QStringLiteral("%1 IS NOT NULL AND (%1, %2) < (%3, ?)").arg(m_date, m_id, date),
            {m_lastDate, m_lastId}};
}

std::optional<QVector<int>> NewestFirstPages::next(SearchTable table, const QString& text, SearchQuery query,
                                                   int count) {
    QVector<int> ids;
    // SQLite hands back the stored date itself, of whatever type it was stored; PostgreSQL's text
    // of a timestamp reads back exactly, where a QDateTime would pass through a time zone.
    const QString date = m_postgres ? QStringLiteral("CAST(%1 AS TEXT)").arg(m_date) : m_date;
    query.select = QStringLiteral("SELECT %1, %2 ").arg(m_id, date) + query.select;
    query.orderBy = m_date + QStringLiteral(" DESC, ") + m_id + QStringLiteral(" DESC");
    query.byId = false;
    const SqlPart fixed = query.where;
    while (ids.size() < count && !done()) {
        const SqlPart page = condition();
        query.where = {fixed.sql.isEmpty() ? page.sql : fixed.sql + QStringLiteral(" AND ") + page.sql,
                       fixed.binds + page.binds};
        query.limit = int(count - ids.size());
        query.firstRows = SearchQuery::FirstRows::NotLooked;
        query.likelyFirst = {};
        if (m_postgres && !text.trimmed().isEmpty() && !readingNulls())
            lookAtFirstRows(table, text.trimmed(), page, query);
        const auto statement = SearchStatement(m_db, table, text, query);
        auto q = statement ? m_db.select(statement->sql, statement->binds) : std::nullopt;
        if (!q)
            return std::nullopt;
        int n = 0;
        QVariant lastDate;
        qint64 lastId = 0;
        while (q->next()) {
            ids.append(q->value(0).toInt());
            lastId = q->value(0).toLongLong();
            lastDate = q->value(1);
            ++n;
        }
        pageRead(lastDate, lastId, n == query.limit);
    }
    return ids;
}

namespace {
// A date as PostgreSQL writes a timestamp(0) in text, in seconds from a fixed day (-1: not a
// date); and back.
// How many of the newest rows tell how often a list holds a text.
constexpr int kLookRows = 2000;

qint64 seconds(const QVariant& text) {
    const QString s = text.toString();
    const QDate day = QDate::fromString(s.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (text.isNull() || !day.isValid() || !time.isValid())
        return -1;
    return day.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}
QString dateText(qint64 seconds) {
    return QDate::fromJulianDay(seconds / 86400).toString(Qt::ISODate) + QLatin1Char(' ') +
           QTime::fromMSecsSinceStartOfDay(int(seconds % 86400) * 1000).toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

void NewestFirstPages::lookAtFirstRows(SearchTable table, const QString& text, const SqlPart& page,
                                       SearchQuery& query) {
    // The newest rows of this page on (of any kind: the date's own index finds them): how often
    // those of the list hold the text, and over what span of dates. A few pages at that rate lie
    // about as far back from the newest row.
    const QString from = QStringLiteral(" FROM %1 WHERE %2").arg(m_from, page.sql);
    const auto edge =
        m_db.scalar(QStringLiteral("SELECT CAST(%1 AS TEXT)%2 ORDER BY %1 DESC LIMIT 1 OFFSET %3")
                        .arg(m_date, from)
                        .arg(kLookRows - 1),
                    page.binds);
    if (!edge || edge->isNull())
        return; // fewer rows than that (or the database failed): the search decides alone
    const SqlPart contains = QuickContainsCondition(m_db, table, text, query.prefix);
    const auto found = m_db.scalar(
        QStringLiteral(
            "SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 AND %3 >= CAST(? AS timestamp) AND %4 "
            "LIMIT %5) s")
            .arg(m_from, query.where.sql, m_date, contains.sql)
            .arg(query.limit),
        query.where.binds + QVariantList{*edge} + contains.binds);
    if (!found)
        return;
    if (found->toInt() >= query.limit) {
        query.firstRows = SearchQuery::FirstRows::HoldAPage;
        return;
    }
    query.firstRows = SearchQuery::FirstRows::HoldLess;
    if (found->toInt() == 0)
        return;
    // Each of the two is read off the date's index.
    auto ends =
        m_db.select(QStringLiteral("SELECT CAST(max(%1) AS TEXT), CAST(min(%1) AS TEXT)%2").arg(m_date, from),
                    page.binds);
    if (!ends || !ends->next())
        return;
    const qint64 newest = seconds(ends->value(0));
    const qint64 oldest = seconds(ends->value(1));
    const qint64 last = seconds(*edge);
    if (newest < 0 || oldest < 0 || last < 0)
        return;
    const double back = double(newest - last) * kLikelyPages * query.limit / found->toInt();
    // Half the rows or more: the search index names them all as fast.
    if (back * 2 > double(newest - oldest))
        return;
    query.likelyFirst = DatedSince(m_date, dateText(newest - qint64(back)));
}

void NewestFirstPages::pageRead(const QVariant& lastDate, qint64 lastId, bool full) {
    if (done())
        return;
    if (full) {
        m_started = true;
        m_lastDate = lastDate;
        m_lastId = lastId;
        return;
    }
    ++m_phase;
    m_started = false;
    skipNullsWhenNone();
}

} // namespace selvo::db
