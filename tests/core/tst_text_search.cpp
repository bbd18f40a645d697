/*
 * Checks that text search over members and products returns exactly the rows a plain LIKE
 * statement over the search columns returns, whether it goes through the index condition, the
 * pickers, the lists or their pages. One shared TestShop is filled once in initTestCase with
 * awkward names and NULL columns. The data-driven test then compares each search against plain(),
 * which builds the reference statement. ids() runs raw SQL and allPages() drains a paged list, and
 * both turn a failure into {-1}. The remaining tests build their own shops to check the schema
 * upgrade, that writes made outside the program reach the index, paging in a large shop, and the
 * trimmed uniqueness checks.
 */
#include "TestShop.h"

#include "core/db/Schema.h"
#include "core/db/TextSearch.h"
#include "core/members/MemberList.h"
#include "core/members/MemberPicker.h"
#include "core/products/ProductList.h"
#include "core/products/ProductPicker.h"
#include "core/store/StoreOps.h"
#include "core/store/Vocabulary.h"

#include <QTest>

using namespace selvo;
using selvo::test::TestShop;

namespace {

// Values that a LIKE pattern, an FTS query or a trigram key could get wrong.
const char* const kNames[] = {
    "张三丰",      "张三",     "李四",       "王五六",    "Zhang San", "ZHANG",      "zhangsan",
    "50%折扣",     "a_b",      "a%b",        "x\\y",      "O'Brien",   "say \"hi\"", "Élodie",
    "élodie",      "emoji😀ok", "  padded  ", "ab",        "abc",       "ABCD",       "黄金AB12",
    "中文English", "𠀀生僻",   "line1",      "tab\there", "e\xcc\x81", "ǅ",          "ßtraße",
};

// Every ID a list reads page by page, `size` at a time; {-1} when a page failed.
template <typename Pages> QList<int> allPages(Pages pages, int size) {
    QList<int> out;
    for (;;) {
        const auto page = pages.next(size);
        // A failed page turns the whole result into {-1}, so the failure shows up as a mismatch in
        // the comparison rather than as a shorter list.
        if (!page)
            return {-1};
        out += QList<int>(page->cbegin(), page->cend());
        // Reading stops on the first page shorter than size, so a total that is a multiple of size
        // costs one more, empty, read: 14 IDs at size 7 read 7, then 7, then 0.
        if (page->size() < size)
            return out;
    }
}

// Runs a select and collects its first column as ints in the statement's order; a failed select
// gives {-1}, which callers look for with contains(-1).
QList<int> ids(AppContext& ctx, const QString& sql, const QVariantList& binds) {
    QList<int> out;
    auto q = ctx.db.select(sql, binds);
    if (!q)
        return {-1};
    while (q->next())
        out << q->value(0).toInt();
    return out;
}

} // namespace

// Slots run in declaration order against the shop made in initTestCase. The tests that change a
// schema or need many rows make a local TestShop instead. trimmedUniqueness edits shared rows and
// is declared last.
class TestTextSearch final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShop> m_shop;

    // Usable only while m_shop holds a shop, between initTestCase and cleanupTestCase.
    AppContext& ctx() { return m_shop->ctx; }

    // The plain statement over one table: exactly what a search must find.
    QList<int> plain(db::SearchTable table, const QString& text, const QString& where, const QString& order,
                     int limit = 0) {
        const QString tableName =
            table == db::SearchTable::Members ? QStringLiteral("tb_members") : QStringLiteral("tb_product");
        // The engine's LIKE (PostgreSQL: ILIKE) on each column, as written plainly.
        QStringList ors;
        // Each column has its own placeholder in the OR chain, so the same trimmed pattern is
        // bound once per column, in column order.
        QVariantList binds;
        for (const QString& column : db::SearchColumns(table)) {
            ors << ctx().db.likeClause(column);
            binds << db::likePattern(text.trimmed());
        }
        // The OR chain sits in parentheses so that a condition joined with AND applies to every
        // column's match, not only the last one.
        QString sql = QStringLiteral("SELECT ID FROM ") + tableName + QStringLiteral(" WHERE (") +
                      ors.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        if (!where.isEmpty())
            sql += QStringLiteral(" AND ") + where;
        sql += QStringLiteral(" ORDER BY ") + order;
        // A limit of 0 or less adds no LIMIT; the picker checks pass their own limit so that only
        // the first rows in the given order are compared.
        if (limit > 0)
            sql += QStringLiteral(" LIMIT ") + QString::number(limit);
        return ids(ctx(), sql, binds);
    }

private slots:
    void initTestCase() {
        m_shop = std::make_unique<TestShop>();
        QVERIFY2(m_shop->ok(), qPrintable(m_shop->error()));
        // One category for every product added below; its ID is passed as the product's category
        // argument.
        const auto category = ctx().db.insertReturningId(
            QStringLiteral("INSERT INTO tb_productTypes(PrdTypeName, Pid) VALUES('类别', 0)"));
        QVERIFY(category);
        int n = 0;
        // n runs from 1 to 28 and numbers both rows: name 3 gets mobile 13800130003, code VIP-3
        // and product code P003x.
        for (const char* raw : kNames) {
            const QString name = QString::fromUtf8(raw);
            ++n;
            // Every seventh member gets a fifth argument of 1 and every fifth product is off the
            // shelf, so the state filters in the lists and pickers drop some matches.
            QVERIFY(m_shop->addMember(name, QStringLiteral("1380013%1").arg(n, 4, 10, QLatin1Char('0')), 0, 0,
                                      n % 7 == 0 ? 1 : 0, QStringLiteral("VIP-%1").arg(n)) > 0);
            QVERIFY(m_shop->addProduct(QStringLiteral("P%1x").arg(n, 3, 10, QLatin1Char('0')), name, 1, 0, 0,
                                       int(*category), 1, n % 5 == 0 ? ProductOffShelf : ProductOnSale) > 0);
        }
        // Enough members with a common mobile for a whole picker page among the first rows.
        for (int i = 0; i < 70; ++i)
            QVERIFY(m_shop->addMember(QStringLiteral("m%1").arg(i),
                                      QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))) > 0);
        // Columns left NULL by an older program.
        QVERIFY(
            ctx().db.exec(QStringLiteral("INSERT INTO tb_members(TrueName, UserState) VALUES('无号码', 0)")));
        // The row named ab keeps its name but loses its spelling and mobile, so searches for ab
        // and AB run over a row whose other searched columns are NULL.
        QVERIFY(ctx().db.exec(QStringLiteral(
            "UPDATE tb_members SET FirstSpell = NULL, MobilePhone = NULL WHERE TrueName = 'ab'")));
        // Rows without a date sort apart (last on SQLite, first on PostgreSQL); others share one.
        QVERIFY(ctx().db.exec(QStringLiteral("UPDATE tb_members SET AddDate = NULL WHERE ID % 9 = 4")));
        // Products get NULL dates by the same rule; the product list orders by AddDate DESC, ID
        // DESC, so these rows test where each engine places NULL dates.
        QVERIFY(ctx().db.exec(QStringLiteral("UPDATE tb_product SET AddDate = NULL WHERE ID % 9 = 4")));
        // Runs after the NULLing, so IDs that meet both rules get a date back: ID 13 (13 % 9 = 4
        // and 13 % 4 = 1) ends up with the earliest date, which min takes while skipping the
        // NULLs.
        QVERIFY(ctx().db.exec(QStringLiteral("UPDATE tb_members SET AddDate = (SELECT min(AddDate) FROM "
                                             "tb_members) WHERE ID % 4 = 1")));
    }

    void cleanupTestCase() { m_shop.reset(); }

    void sameRowsAsThePlainStatement_data() {
        // Each text becomes its own row, tagged with the text itself. Together they cover LIKE
        // wildcards and escapes, quotes, case, accents written composed and decomposed, characters
        // beyond the basic plane, digits from the mobiles and codes, padding, and a
        // statement-shaped string that has to stay a bound value.
        QTest::addColumn<QString>("text");
        const char* const texts[] = {
            "",        "a",         "A",
            "ab",      "AB",        "aB",
            "abc",     "ABC",       "bcd",
            "%",       "_",         "%b",
            "a%",      "a_",        "\\",
            "x\\y",    "'",         "O'B",
            "\"",      "\"hi\"",    "张",
            "张三",    "张三丰",    "三丰",
            "丰",      "zs",        "ZS",
            "zh",      "ang",       "ANG S",
            "1",       "13",        "138",
            "1380013", "13900000",  "0001",
            "VIP",     "vip-1",     "-1",
            "É",       "é",         "élo",
            "ÉLO",     "😀",         "i😀o",
            "𠀀",      "𠀀生",      "e\xcc\x81",
            "ǅ",       "ǆ",         "ß",
            "SS",      "tab\there", "here",
            "折扣",    "0%折",      "no such thing",
            "zzz",     "qq",        "  ab  ",
            "中文E",   "englISH",   "'; DROP TABLE tb_members; --",
        };
        for (const char* t : texts)
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void sameRowsAsThePlainStatement() {
        QFETCH(QString, text);
        // The searches below get the raw text and plain() trims it itself; t, the trimmed text,
        // decides what is checked, so "  ab  " must behave like ab.
        const QString t = text.trimmed();

        // The index alone never loses a row the plain condition keeps.
        for (const db::SearchTable table : {db::SearchTable::Members, db::SearchTable::Products}) {
            // IndexCondition only has to narrow: a row it lets through may still fail the plain
            // condition, so the check is that every plain match is among its rows, not that the
            // two are equal. When it gives no condition, or the text is empty, there is nothing to
            // check.
            const auto narrowed = db::IndexCondition(ctx().db, table, t);
            if (!narrowed || t.isEmpty())
                continue;
            const QString tableName = table == db::SearchTable::Members ? QStringLiteral("tb_members")
                                                                        : QStringLiteral("tb_product");
            const QList<int> found =
                ids(ctx(),
                    QStringLiteral("SELECT ID FROM ") + tableName + QStringLiteral(" WHERE ") +
                        narrowed->sql + QStringLiteral(" ORDER BY ID"),
                    narrowed->binds);
            QVERIFY2(!found.contains(-1), qPrintable(ctx().db.lastError()));
            for (const int id : plain(table, t, QString(), QStringLiteral("ID")))
                QVERIFY2(found.contains(id), qPrintable(QStringLiteral("row %1 not in the index").arg(id)));
        }

        // The pickers: the lowest IDs, as the plain statement finds them.
        if (!t.isEmpty()) {
            QList<int> picked;
            // The member picker's order is not relied on, so its IDs are sorted and then compared
            // with the lowest kPickerLimit matching IDs among rows with UserState 0.
            for (const PickerItem& item : PickerMembers(ctx(), text))
                picked << item.id;
            std::sort(picked.begin(), picked.end());
            QCOMPARE(picked, plain(db::SearchTable::Members, t, QStringLiteral("UserState = 0"),
                                   QStringLiteral("ID"), kPickerLimit));
            QList<int> products;
            // The product picker is compared unsorted, so it must itself return on-sale matches in
            // ascending ID order, at most kPickerRowLimit of them.
            for (const PickerRow& r : PickerRows(ctx(), text))
                products << r.id;
            QCOMPARE(products, plain(db::SearchTable::Products, t, QStringLiteral("State = 1"),
                                     QStringLiteral("ID"), kPickerRowLimit));
        }

        // The lists: every match, in their order.
        const auto members = MemberListIds(ctx(), {-1, text});
        // State -1 takes members in every state and is matched against plain() with no extra
        // condition; state 1 takes only rows with UserState 1. For empty text, only success is
        // required.
        QVERIFY(members);
        if (!t.isEmpty())
            QCOMPARE(QList<int>(members->cbegin(), members->cend()),
                     plain(db::SearchTable::Members, t, QString(), QStringLiteral("ID")));
        const auto locked = MemberListIds(ctx(), {1, text});
        QVERIFY(locked);
        if (!t.isEmpty())
            QCOMPARE(
                QList<int>(locked->cbegin(), locked->cend()),
                plain(db::SearchTable::Members, t, QStringLiteral("UserState = 1"), QStringLiteral("ID")));
        // The product list is compared even for empty text: on-sale rows, newest first, with ID
        // breaking ties on equal or NULL dates.
        const auto listed = ListProductIds(ctx(), kListAllOnSale, {text, 0});
        QVERIFY(listed);
        QCOMPARE(QList<int>(listed->cbegin(), listed->cend()),
                 plain(db::SearchTable::Products, t, QStringLiteral("State = 1"),
                       QStringLiteral("AddDate DESC, ID DESC")));

        // Read a page at a time, the same IDs in the same order, whatever the page size.
        for (const int size : {1, 2, 7, 500}) {
            for (const int state : {-1, 1}) {
                const auto whole = MemberListIds(ctx(), {state, text});
                QVERIFY(whole);
                QCOMPARE(allPages(MemberListPages(ctx(), {state, text}), size),
                         QList<int>(whole->cbegin(), whole->cend()));
            }
            // Both product filters are paged here, including the off-shelf list, which the
            // whole-list checks above do not compare.
            for (const int filter : {kListAllOnSale, kListOffShelf}) {
                const auto whole = ListProductIds(ctx(), filter, {text, 0});
                QVERIFY(whole);
                QCOMPARE(allPages(ProductListPages(ctx(), filter, {text, 0}), size),
                         QList<int>(whole->cbegin(), whole->cend()));
            }
        }
    }

    // A shop from before the search index (version 5), and one whose SQLite index kept no
    // positions (version 6): the upgrade makes the index from the rows already there.
    void upgradeMakesTheIndex_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("version 5") << 5;
        QTest::newRow("version 6") << 6;
    }
    void upgradeMakesTheIndex() {
        QFETCH(int, from);
        // A fresh shop is needed because this test drops the search index and rewinds the schema
        // version.
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        db::Database& db = shop.ctx.db;
        if (from == 6 && shop.isPostgres())
            QSKIP("PostgreSQL's index is the same in both versions");
        // Removes the index the way an older schema lacked it. On PostgreSQL this drops its two
        // functions with CASCADE, taking whatever depends on them. On SQLite it drops the three
        // triggers of each index, then its terms table and the index table itself.
        QStringList undo;
        if (shop.isPostgres()) {
            undo << QStringLiteral("DROP FUNCTION selvo_find_grams(text) CASCADE")
                 << QStringLiteral("DROP FUNCTION selvo_find_key(text, text, text, text) CASCADE");
        } else {
            for (const char* index : {"tb_members_find", "tb_product_find"})
                for (const char* drop : {"DROP TRIGGER %1_ai", "DROP TRIGGER %1_ad", "DROP TRIGGER %1_au",
                                         "DROP TABLE %1_terms", "DROP TABLE %1"})
                    undo << QString::fromLatin1(drop).arg(QLatin1String(index));
        }
        for (const QString& sql : undo)
            QVERIFY2(db.exec(sql), qPrintable(db.lastError()));
        // Rows the older program wrote.
        for (int i = 0; i < 30; ++i) {
            // Members are written with plain SQL: FirstSpell lhy, mobiles 13700000000 to
            // 13700000029 and codes 8000000000 to 8000000029, all in state 0.
            QVERIFY(db.exec(
                QStringLiteral("INSERT INTO tb_members(TrueName, FirstSpell, MobilePhone, MemberCode, "
                               "UserState) VALUES(?, ?, ?, ?, 0)"),
                {QStringLiteral("老会员%1").arg(i), QStringLiteral("lhy"),
                 QStringLiteral("1370000%1").arg(i, 4, 10, QLatin1Char('0')),
                 QStringLiteral("8000000%1").arg(i, 3, 10, QLatin1Char('0'))}));
            // The products get codes OLD0 to OLD29, which the lower-case text old1 is checked
            // against below.
            QVERIFY(shop.addProduct(QStringLiteral("OLD%1").arg(i), QStringLiteral("旧商品%1").arg(i), 1) >
                    0);
        }
        // The current DDL is rerun with detail = full swapped for detail = none, so the upgrade
        // has to replace that index, which the sqlite_master check below confirms.
        if (from == 6) {
            // The index as version 6 made it: trigrams without their positions.
            for (const QString& ddl : db::SearchIndexDdl(db))
                QVERIFY2(db.exec(QString(ddl).replace(QStringLiteral("detail = full"),
                                                      QStringLiteral("detail = none"))),
                         qPrintable(db.lastError()));
        }
        // Only the version number is rewound; every other table keeps the current schema.
        QVERIFY(db.exec(QStringLiteral("UPDATE tb_SchemaVersion SET Version = ?"), {from}));
        QCOMPARE(db::migrate(db), db::MigrateResult::Ok);
        QCOMPARE(db::schemaVersion(db), db::kSchemaVersion);
        // sqlite_master keeps each table's CREATE text, so the option the upgrade used can be read
        // back.
        if (!shop.isPostgres())
            QVERIFY(db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tb_members_find'"))
                        ->toString()
                        .contains(QStringLiteral("detail = full")));

        // Old rows are found through the index, and so are rows written after the upgrade.
        QVERIFY(shop.addMember(QStringLiteral("新会员"), QStringLiteral("13700009999")) > 0);
        // The texts hit names, spellings, mobiles, codes and the row added after the upgrade, and
        // one text matches nothing. 0000001, for example, is inside both mobile 13700000001 and
        // code 8000000001.
        for (const char* raw : {"老会员1", "00000", "0000001", "000000", "137000", "lhy", "新会员", "旧商品2",
                                "old1", "无此人"}) {
            const QString text = QString::fromUtf8(raw);
            for (const db::SearchTable table : {db::SearchTable::Members, db::SearchTable::Products}) {
                const auto narrowed = db::IndexCondition(db, table, text);
                QVERIFY(narrowed);
                const QString tableName = table == db::SearchTable::Members ? QStringLiteral("tb_members")
                                                                            : QStringLiteral("tb_product");
                const db::SqlPart c = db::ContainsCondition(db, table, text);
                // Each text is checked twice: the index condition ANDed with the contains
                // condition, and the contains condition alone. A row the index lost would appear
                // only in the second result. The binds are joined in the order their conditions
                // appear in the SQL, index first.
                QCOMPARE(ids(shop.ctx,
                             QStringLiteral("SELECT ID FROM ") + tableName + QStringLiteral(" WHERE ") +
                                 narrowed->sql + QStringLiteral(" AND ") + c.sql +
                                 QStringLiteral(" ORDER BY ID"),
                             narrowed->binds + c.binds),
                         ids(shop.ctx,
                             QStringLiteral("SELECT ID FROM ") + tableName + QStringLiteral(" WHERE ") +
                                 c.sql + QStringLiteral(" ORDER BY ID"),
                             c.binds));
            }
        }
        // Only the name 老会员25 contains 老会员25, since the numbers stop at 29, so the picker must
        // return exactly one row.
        QCOMPARE(PickerMembers(shop.ctx, QStringLiteral("老会员25")).size(), 1);
    }

    // Rows written by any program, bypassing this one, are found (and no longer found) at once.
    void indexFollowsEveryWrite() {
        // Its own shop, so the raw inserts, updates and deletes below touch no shared rows.
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        const auto find = [&](const QString& text) {
            QList<int> out;
            for (const PickerItem& item : PickerMembers(shop.ctx, text))
                out << item.id;
            return out;
        };
        const auto findProduct = [&](const QString& text) {
            QList<int> out;
            for (const PickerRow& r : PickerRows(shop.ctx, text))
                out << r.id;
            return out;
        };
        // Inserted with plain SQL rather than through the shop's helpers, so only the database's
        // own upkeep of the index can make this row findable.
        QVERIFY(shop.ctx.db.exec(QStringLiteral("INSERT INTO tb_members(TrueName, MobilePhone, UserState) "
                                                "VALUES('外来会员', '15911112222', 0)")));
        // Takes the new row's ID as the highest ID in the table.
        const int id = shop.ctx.db.scalar(QStringLiteral("SELECT max(ID) FROM tb_members"))->toInt();
        QCOMPARE(find(QStringLiteral("外来会员")), QList<int>{id});
        // 1111 lies inside the mobile 15911112222, so a match in the middle of a column has to be
        // found.
        QCOMPARE(find(QStringLiteral("1111")), QList<int>{id});
        QVERIFY(
            shop.ctx.db.exec(QStringLiteral("UPDATE tb_members SET TrueName = '改名了' WHERE ID = ?"), {id}));
        QCOMPARE(find(QStringLiteral("外来会员")), QList<int>());
        // The old prefix must vanish too, not only the whole old name, so no stale key for the
        // renamed text is left behind.
        QCOMPARE(find(QStringLiteral("外来")), QList<int>());
        QCOMPARE(find(QStringLiteral("改名了")), QList<int>{id});
        QCOMPARE(find(QStringLiteral("1111")), QList<int>{id});
        // A write that leaves the searched columns alone (a sale's balance) keeps the row found.
        QVERIFY(shop.ctx.db.exec(QStringLiteral("UPDATE tb_members SET Balance = 5 WHERE ID = ?"), {id}));
        QCOMPARE(find(QStringLiteral("改名了")), QList<int>{id});
        QVERIFY(shop.ctx.db.exec(QStringLiteral("DELETE FROM tb_members WHERE ID = ?"), {id}));
        QCOMPARE(find(QStringLiteral("改名了")), QList<int>());

        // The product is on sale, which the product picker requires for a row to be found.
        const int p = shop.addProduct(QStringLiteral("EXT-001"), QStringLiteral("外来商品"), 3, 0, 0, 0, 1,
                                      ProductOnSale);
        // ext-0 matches EXT-001 only if case is ignored. After the code becomes NEW-9, w-9 matches
        // its tail, and the old text no longer matches.
        QCOMPARE(findProduct(QStringLiteral("ext-0")), QList<int>{p});
        QVERIFY(
            shop.ctx.db.exec(QStringLiteral("UPDATE tb_product SET PrdCode = 'NEW-9' WHERE ID = ?"), {p}));
        QCOMPARE(findProduct(QStringLiteral("ext-0")), QList<int>());
        QCOMPARE(findProduct(QStringLiteral("w-9")), QList<int>{p});
        QVERIFY(shop.ctx.db.exec(QStringLiteral("DELETE FROM tb_product WHERE ID = ?"), {p}));
        QCOMPARE(findProduct(QStringLiteral("w-9")), QList<int>());
    }

    // In a larger shop a page is first looked for among the first rows in the list's order (the
    // lowest IDs; the newest products), at the rate those rows hold the text; when they hold less
    // than a page, among all rows.
    void pageAmongTheFirstRows() {
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        auto& db = shop.ctx.db;
        const bool pg = db.engine() == db::Engine::Postgres;
        const auto category = db.insertReturningId(
            QStringLiteral("INSERT INTO tb_productTypes(PrdTypeName, Pid) VALUES('类', 0)"));
        QVERIFY(category);
        // A recursive CTE counts from 1 to 50000, so a single statement fills each table; both
        // tables reuse it.
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                            "WHERE i < 50000) ");
        // Every member shares mobile 1, so only the planted names tell the matching rows apart.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tb_members(TrueName, MobilePhone, UserState) ") + rows +
                        QStringLiteral("SELECT 'm' || CAST(i AS TEXT), '1', 0 FROM n")));
        // Products added two a minute (pairs share a date), the newest with the highest IDs.
        const QString date =
            pg ? QStringLiteral("timestamp '2020-01-01 08:00:00' + (i / 2) * interval '1 minute'")
               : QStringLiteral("datetime('2020-01-01 08:00:00', '+' || (i / 2) || ' minutes')");
        // i / 2 is integer division, so i = 2 and i = 3 get the same minute, and only ID orders
        // such a pair in the list.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tb_product(PrdCode, PrdName, PrdType, State, AddDate) ") +
                            rows +
                            QStringLiteral("SELECT 'c' || CAST(i AS TEXT), 'p', ?, 1, %1 FROM n").arg(date),
                        {int(*category)}));
        // top is used to count product places from the newest: place # = top + 1 - ID, so the
        // highest ID is place 1.
        const int top = db.scalar(QStringLiteral("SELECT max(ID) FROM tb_product"))->toInt();
        // Where each text is held, by place in the list (#): as often all along; or among the first
        // rows only, then none for long, then more than enough.
        const QString steady = QStringLiteral("# % 100 = 0");
        // With # as the place, steady holds a text at every 100th place, 500 of the 50000. gap
        // holds it at 40 places up to 4000, at none up to 40000, and at 200 places above that.
        const QString gap = QStringLiteral("(# % 100 = 0 AND # <= 4000) OR (# % 50 = 0 AND # > 40000)");
        const QList<std::pair<QString, QString>> planted{{QStringLiteral("甲乙"), steady},
                                                         {QStringLiteral("丙丁"), gap},
                                                         {QStringLiteral("戊己庚"), steady},
                                                         {QStringLiteral("辛壬癸"), gap},
                                                         {QStringLiteral("7x7"), gap}};
        // Each text is appended to the name already there, so a row in several patterns, such as
        // place 100, ends up holding every text.
        for (const auto& [text, where] : planted) {
            QString members = where;
            QVERIFY(db.exec(QStringLiteral("UPDATE tb_members SET TrueName = TrueName || ? WHERE ") +
                                members.replace(QLatin1Char('#'), QStringLiteral("ID")),
                            {text}));
            QString products = where;
            QVERIFY(db.exec(QStringLiteral("UPDATE tb_product SET PrdName = PrdName || ? WHERE ") +
                                products.replace(QLatin1Char('#'), QStringLiteral("(%1 - ID)").arg(top + 1)),
                            {text}));
        }
        // Some locked or off the shelf: the pickers and the product list leave them out.
        QVERIFY(db.exec(QStringLiteral("UPDATE tb_members SET UserState = 1 WHERE ID % 200 = 0")));
        // Locked members are the IDs divisible by 200, which is every other steady match and every
        // other early gap match. Off-shelf products are the IDs divisible by 300.
        QVERIFY(db.exec(QStringLiteral("UPDATE tb_product SET State = 0 WHERE ID % 300 = 0")));

        for (const auto& [text, where] : planted) {
            // The same reference as plain(), without trimming, with the rest of the statement
            // taken from tail.
            const auto plainIds = [&](db::SearchTable table, const QString& tail) {
                QStringList ors;
                QVariantList binds;
                for (const QString& column : db::SearchColumns(table)) {
                    ors << db.likeClause(column);
                    binds << db::likePattern(text);
                }
                return ids(shop.ctx,
                           QStringLiteral("SELECT ID FROM %1 WHERE (%2)")
                                   .arg(table == db::SearchTable::Members ? QStringLiteral("tb_members")
                                                                          : QStringLiteral("tb_product"),
                                        ors.join(QStringLiteral(" OR "))) +
                               tail,
                           binds);
            };
            QList<int> picked;
            for (const PickerItem& item : PickerMembers(shop.ctx, text))
                picked << item.id;
            std::sort(picked.begin(), picked.end());
            // The picker must fill a whole page, so even the gap texts, sparse after their first
            // rows, have to be found further along the list.
            QCOMPARE(picked.size(), kPickerLimit);
            QCOMPARE(picked,
                     plainIds(db::SearchTable::Members,
                              QStringLiteral(" AND UserState = 0 ORDER BY ID LIMIT %1").arg(kPickerLimit)));
            // Page sizes below, at and above kPickerLimit.
            for (const int size : {30, kPickerLimit, 200})
                QCOMPARE(allPages(MemberListPages(shop.ctx, {-1, text}), size),
                         plainIds(db::SearchTable::Members, QStringLiteral(" ORDER BY ID")));
            for (const int size : {30, kPickerLimit, 200})
                QCOMPARE(allPages(ProductListPages(shop.ctx, kListAllOnSale, {text, 0}), size),
                         plainIds(db::SearchTable::Products, QStringLiteral(" AND State = 1 ORDER BY AddDate "
                                                                            "DESC, ID DESC")));

            // The statement text is checked only on PostgreSQL; the result checks above hold on
            // both engines.
            if (pg) {
                // Looked for among the first rows first (the statement says so).
                db::SearchQuery query;
                query.select = QStringLiteral("SELECT ID FROM tb_members");
                query.orderBy = QStringLiteral("ID");
                query.limit = kPickerLimit;
                query.byId = true;
                const auto statement = db::SearchStatement(db, db::SearchTable::Members, text, query);
                QVERIFY(statement);
                QVERIFY2(statement->sql.startsWith(QLatin1String("WITH w")), qPrintable(statement->sql));
            }
        }
    }

    // The uniqueness checks on saving compare trimmed values, the stored ones too.
    void trimmedUniqueness() {
        // Pads a stored code with spaces by writing it directly, not through the save path, so
        // only trimming the stored value can make it match.
        QVERIFY(ctx().db.exec(
            QStringLiteral("UPDATE tb_product SET PrdCode = ' P001x ' WHERE PrdCode = 'P001x'")));
        // other is the highest product ID, a row other than the padded one, passed as the ID that
        // the checks leave aside.
        const int other = ctx().db.scalar(QStringLiteral("SELECT max(ID) FROM tb_product"))->toInt();
        QVERIFY(ProductCodeExists(ctx(), QStringLiteral("P001x"), other));
        QVERIFY(ProductCodeExists(ctx(), QStringLiteral(" P001x"), other));
        // P001 is only a prefix of the stored code, not an equal value, so it must not count.
        QVERIFY(!ProductCodeExists(ctx(), QStringLiteral("P001"), other));
        // initTestCase stored this name as "  padded  ", so the stored name's spaces have to be
        // trimmed too.
        QVERIFY(ProductNameExists(ctx(), QStringLiteral("padded"), other));
    }
};

// Builds main without a GUI application, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_text_search.moc"
