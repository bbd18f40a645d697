// A till on a PostgreSQL server that goes away: a server restart with the till connected, the
// connection lost at COMMIT, the session's durability, and a password that no message shows.
#include "TestShop.h"

#include "core/db/ConnectionString.h"
#include "core/db/Database.h"
#include "core/members/Topup.h"
#include "core/products/Purchasing.h"
#include "core/sales/Cancellation.h"
#include "core/sales/Posting.h"
#include "core/store/Startup.h"
#include "core/store/Vocabulary.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace selvo;
using selvo::test::TestShop;

namespace {

const QString kScript = QStringLiteral(SELVO_TEST_DATA_DIR "/../../scripts/pg-test-server");

PostResult sell(AppContext& ctx, const QString& amount, int member = kWalkInMember) {
    FastSaleInput input;
    input.guest = IsWalkIn(member);
    input.memberId = member;
    input.amountText = amount;
    input.pointsText = QStringLiteral("0");
    Payment pay;
    pay.payType = IsWalkIn(member) ? PayCash : PayBalance;
    pay.cashReceived = IsWalkIn(member) ? amount.toDouble() : 0;
    return PostOrder(ctx, MakeFastSaleDraft(input, pay, {}, QDateTime::currentDateTime()));
}

// scripts/pg-test-server with these arguments; its standard output, or std::nullopt on failure.
std::optional<QString> pgServer(const QStringList& args, QString* error) {
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{kScript} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Breaks the till's connection at its next COMMIT: after the server committed (only the answer
// is lost), or before it could (the server process is terminated, through `admin`).
void breakNextCommit(db::Database& till, db::Database& admin, bool committed) {
    if (committed) {
        till.loseNextCommitReply();
        return;
    }
    const qint64 pid = till.scalar(QStringLiteral("SELECT pg_backend_pid()"))->toLongLong();
    till.beforeNextCommit([&admin, pid] {
        admin.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        const QDeadlineTimer deadline(10000);
        while (admin.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid})
                       ->toInt() > 0 &&
               !deadline.hasExpired())
            QThread::msleep(20);
    });
}

} // namespace

class TestPgOutage final : public QObject {
    Q_OBJECT

    bool onServer() const { return TestShop::engineName() == QLatin1String("postgres"); }

private slots:
    // A server of its own, restarted twice under a connected till: the next sale and the next
    // read each find the connection gone and make it again; nothing needs a new start.
    void serverRestartWithTillConnected() {
        if (!onServer())
            QSKIP("needs the PostgreSQL server programs (the PostgreSQL run of the suite)");
        QTemporaryDir dir;
        // As root the server runs as the user postgres, who must reach the cluster's folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        const QString cluster = QDir(dir.path()).filePath(QStringLiteral("pg"));
        QString error;
        const auto connection = pgServer({QStringLiteral("start"), cluster}, &error);
        QVERIFY2(connection, qPrintable(error));
        const auto stopServer = qScopeGuard([&] {
            QString ignored;
            pgServer({QStringLiteral("stop"), cluster}, &ignored);
        });
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("till"));
        QVERIFY(QDir().mkdir(folder));
        AppContext ctx;
        qputenv("SELVO_PG", connection->toUtf8());
        const OpenResult opened = OpenDatabase(ctx, folder);
        qunsetenv("SELVO_PG");
        QVERIFY2(opened.ok, qPrintable(opened.detail));
        ctx.op.id = 1;
        ctx.op.role = 0;
        QVERIFY(sell(ctx, QStringLiteral("10")).ok);

        QVERIFY2(pgServer({QStringLiteral("restart"), cluster}, &error), qPrintable(error));
        const PostResult afterFirst = sell(ctx, QStringLiteral("11"));
        QVERIFY2(afterFirst.ok, qPrintable(afterFirst.message + afterFirst.detail));
        QCOMPARE(ctx.db.reconnects(), 1);

        QVERIFY2(pgServer({QStringLiteral("restart"), cluster}, &error), qPrintable(error));
        const auto orders = ctx.db.scalar(QStringLiteral("SELECT count(*) FROM tb_orders"));
        QVERIFY2(orders, qPrintable(ctx.db.lastError()));
        QCOMPARE(orders->toInt(), 2);
        QCOMPARE(ctx.db.reconnects(), 2);
        // The new session is as durable as the first.
        QCOMPARE(ctx.db.scalar(QStringLiteral("SHOW synchronous_commit"))->toString(), QStringLiteral("on"));
    }

    // The connection breaks at COMMIT. Terminated before the server committed: the sale is not
    // there, and the cashier is told the outcome is unknown and where to look, never to retry.
    // The answer lost after the server committed: the till finds the order and reports the sale,
    // charged once.
    void connectionLostAtCommit_data() {
        QTest::addColumn<bool>("committed");
        QTest::newRow("backend terminated before commit") << false;
        QTest::newRow("answer lost after commit") << true;
    }
    void connectionLostAtCommit() {
        if (!onServer())
            QSKIP("needs a PostgreSQL server");
        QFETCH(bool, committed);
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        const int member = shop.addMember(QStringLiteral("王芳"), QStringLiteral("13800000001"), 100);
        QVERIFY(member > 0);
        db::Database admin;
        QVERIFY(admin.open(shop.ctx.db.config()));
        breakNextCommit(shop.ctx.db, admin, committed);
        const PostResult r = sell(shop.ctx, QStringLiteral("30"), member);
        QCOMPARE(shop.ctx.db.reconnects(), 1);
        if (committed) {
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(shop.count(QStringLiteral("tb_orders"), QStringLiteral("OrderNo = ?"), {r.orderNo}), 1);
            QCOMPARE(
                shop.ctx.db.scalar(QStringLiteral("SELECT Balance FROM tb_members WHERE ID = ?"), {member})
                    ->toDouble(),
                70.0);
        } else {
            QVERIFY(!r.ok);
            QVERIFY(!r.orderNo.isEmpty());
            QCOMPARE(r.failure, PostFailure::MessageBox);
            QCOMPARE(r.message, SaleOutcomeUnknownText(r.orderNo));
            QVERIFY(!r.message.contains(QStringLiteral("请重试")));
            QCOMPARE(shop.count(QStringLiteral("tb_orders")), 0);
            QCOMPARE(
                shop.ctx.db.scalar(QStringLiteral("SELECT Balance FROM tb_members WHERE ID = ?"), {member})
                    ->toDouble(),
                100.0);
        }
        // The till carries on over the new connection.
        QVERIFY(sell(shop.ctx, QStringLiteral("5")).ok);
    }

    // Recharges, deductions, cancellations, purchases and their cancellations meet the same two
    // cases as a sale: a commit the server kept is reported done; one it may not have kept says
    // where to look and never invites a retry that would do the work twice.
    void everyPostingAtALostCommit_data() {
        QTest::addColumn<QString>("posting");
        QTest::addColumn<bool>("committed");
        for (const char* posting :
             {"recharge", "deduction", "cancellation", "purchase", "purchase cancellation"})
            for (const bool committed : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QString::fromUtf8(posting),
                    committed ? QStringLiteral("answer lost") : QStringLiteral("terminated"))))
                    << QString::fromUtf8(posting) << committed;
    }
    void everyPostingAtALostCommit() {
        if (!onServer())
            QSKIP("needs a PostgreSQL server");
        QFETCH(QString, posting);
        QFETCH(bool, committed);
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        const int member = shop.addMember(QStringLiteral("王芳"), QStringLiteral("13800000001"), 100);
        const int product = shop.addProduct(QStringLiteral("R1"), QStringLiteral("大米"), 6, 4.5, 10);
        QVERIFY(member > 0 && product > 0);
        const auto balance = [&] {
            return shop.ctx.db
                .scalar(QStringLiteral("SELECT Balance FROM tb_members WHERE ID = ?"), {member})
                ->toDouble();
        };
        PurchaseList list;
        list.add(LoadPurchaseProducts(shop.ctx, QString::number(product) + QLatin1Char(',')));
        // What the posting works on, made before the connection is broken.
        QString sold, bought;
        if (posting == QLatin1String("cancellation")) {
            const PostResult sale = sell(shop.ctx, QStringLiteral("30"), member);
            QVERIFY2(sale.ok, qPrintable(sale.message));
            sold = sale.orderNo;
        } else if (posting == QLatin1String("purchase cancellation")) {
            const PurchaseSaveResult saved = SavePurchase(shop.ctx, list, 0, true);
            QVERIFY2(saved.ok, qPrintable(saved.message));
            bought = saved.order.code;
        }
        const double balanceBefore = balance();
        const qint64 purchasesBefore = shop.count(QStringLiteral("tb_StorageIn_His"));

        db::Database admin;
        QVERIFY(admin.open(shop.ctx.db.config()));
        breakNextCommit(shop.ctx.db, admin, committed);

        bool ok = false;
        QString message;
        double expectedBalance = balanceBefore;
        qint64 expectedPurchases = purchasesBefore;
        if (posting == QLatin1String("recharge") || posting == QLatin1String("deduction")) {
            const bool recharge = posting == QLatin1String("recharge");
            TopupRequest r;
            r.memberId = member;
            r.recharge = recharge;
            r.amountText = QStringLiteral("20");
            r.balanceBefore = balanceBefore;
            const TopupResult done = CommitTopup(shop.ctx, PrepareTopup(r));
            ok = done.ok;
            message = done.message;
            QCOMPARE(done.outcomeUnknown, !committed);
            expectedBalance += recharge ? 20 : -20;
        } else if (posting == QLatin1String("cancellation")) {
            const CancelResult done =
                CommitCancelOrder(shop.ctx, PrepareCancelOrder(shop.ctx, sold), QStringLiteral("撤销"));
            ok = done.ok;
            message = done.message;
            expectedBalance += 30;
        } else if (posting == QLatin1String("purchase")) {
            const PurchaseSaveResult done = SavePurchase(shop.ctx, list, 0, true);
            ok = done.ok;
            message = done.message;
            ++expectedPurchases;
        } else {
            const PurchaseCancelResult done =
                CancelPurchase(shop.ctx, bought, QStringLiteral("4.50"), QStringLiteral("管理员"), QString());
            ok = done.ok;
            message = done.message;
            --expectedPurchases;
        }
        QCOMPARE(shop.ctx.db.reconnects(), 1);
        if (committed) {
            QVERIFY2(ok, qPrintable(message));
        } else {
            QVERIFY(!ok);
            QVERIFY2(message.contains(QStringLiteral("无法确定")), qPrintable(message));
            QVERIFY(!message.contains(QStringLiteral("请重试")));
            // Nothing was kept.
            expectedBalance = balanceBefore;
            expectedPurchases = purchasesBefore;
        }
        QCOMPARE(balance(), expectedBalance);
        QCOMPARE(shop.count(QStringLiteral("tb_StorageIn_His")), expectedPurchases);
        // The till carries on over the new connection.
        QVERIFY(sell(shop.ctx, QStringLiteral("5")).ok);
    }

    // Whatever the server's default (the test cluster runs with synchronous_commit off), a
    // till's session commits to disk before it reports a sale.
    void sessionIsDurable() {
        if (!onServer())
            QSKIP("needs a PostgreSQL server");
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        const auto serverDefault = shop.ctx.db.scalar(
            QStringLiteral("SELECT reset_val FROM pg_settings WHERE name = 'synchronous_commit'"));
        QVERIFY(serverDefault);
        qInfo("server default synchronous_commit = %s", qPrintable(serverDefault->toString()));
        QCOMPARE(shop.ctx.db.scalar(QStringLiteral("SHOW synchronous_commit"))->toString(),
                 QStringLiteral("on"));
    }

    // No message from start-up shows the password of SELVO_PG or selvo.conf, however the
    // settings are broken.
    void passwordNeverShown_data() {
        QTest::addColumn<QString>("pg");
        QTest::addColumn<QString>("conf");
        QTest::newRow("uri, port out of range")
            << QStringLiteral("postgresql://till:Sekr3t-Pw9@db.example:99999/shop") << QString();
        QTest::newRow("uri, bad escape")
            << QStringLiteral("postgresql://till:Sekr3t-Pw9%zz@db/shop") << QString();
        QTest::newRow("uri, unknown setting")
            << QStringLiteral("postgresql://till:Sekr3t-Pw9@db/shop?Sekr3t-Pw9=1") << QString();
        QTest::newRow("space in an unquoted password")
            << QStringLiteral("host=db dbname=shop password=Sekr3t Pw9x") << QString();
        QTest::newRow("space, then a setting")
            << QStringLiteral("host=db password=Sekr3t Pw9x=1 dbname=shop") << QString();
        QTest::newRow("unclosed quote")
            << QStringLiteral("host=db password='Sekr3t-Pw9 dbname=shop") << QString();
        QTest::newRow("bad port after the password")
            << QStringLiteral("password=Sekr3t-Pw9 host=db port=Sekr3t-Pw9") << QString();
        QTest::newRow("server unreachable")
            << QStringLiteral("host=127.0.0.1 port=1 dbname=shop user=till password=Sekr3t-Pw9") << QString();
        QTest::newRow("selvo.conf, bad port")
            << QString()
            << QStringLiteral("[Database]\ndriver=postgres\nhost=db\nport=abc\npassword=Sekr3t-Pw9\n");
        QTest::newRow("selvo.conf, unreachable")
            << QString()
            << QStringLiteral("[Database]\ndriver=postgres\nhost=127.0.0.1\nport=1\nname=shop\nuser=till\n"
                              "password=Sekr3t-Pw9\n");
    }
    void passwordNeverShown() {
        if (onServer())
            QSKIP("needs no server; run once");
        QFETCH(QString, pg);
        QFETCH(QString, conf);
        QTemporaryDir dir;
        if (!conf.isEmpty()) {
            QFile f(QDir(dir.path()).filePath(QStringLiteral("selvo.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conf.toUtf8());
        }
        if (!pg.isEmpty())
            qputenv("SELVO_PG", pg.toUtf8());
        AppContext ctx;
        const OpenResult r = OpenDatabase(ctx, dir.path());
        qunsetenv("SELVO_PG");
        QVERIFY(!r.ok);
        QVERIFY(!r.detail.isEmpty());
        for (const QString& part : {QStringLiteral("Sekr3t"), QStringLiteral("Pw9")}) {
            QVERIFY2(!r.detail.contains(part), qPrintable(r.detail));
            QVERIFY2(!ctx.db.lastError().contains(part), qPrintable(ctx.db.lastError()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPgOutage)
#include "tst_pg_outage.moc"
