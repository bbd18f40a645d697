// How a till finds its database (selvo.conf, environment, connection strings) and what start-up
// says when the shared server cannot be used.
#include "TestShop.h"

#include "core/db/ConnectionString.h"
#include "core/store/Startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace selvo;
using namespace selvo::test;

namespace {

const char* const kOverrides[] = {"SELVO_PG",         "SELVO_PG_HOST",  "SELVO_PG_PORT",
                                  "SELVO_PG_NAME",    "SELVO_PG_USER",  "SELVO_PG_PASSWORD",
                                  "SELVO_PG_SSLMODE", "SELVO_DB_DRIVER"};

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray confFor(const db::ConnectionConfig& c) {
    return QStringLiteral(
               "[Database]\ndriver=postgres\nhost=%1\nport=%2\nname=%3\nuser=%4\npassword=\"%5\"\n")
        .arg(c.host)
        .arg(c.port)
        .arg(c.name, c.user, c.password)
        .toUtf8();
}

int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // closed again on return: nothing listens there
}

} // namespace

class TestConnection final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        for (const char* name : kOverrides)
            qunsetenv(name);
    }

    void connectionStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fields"); // host|port|name|user|password|sslmode, or the error's start
        QTest::newRow("keywords")
            << "host=db.shop port=6543 dbname=shop user=till password=s3cret sslmode=require"
            << "db.shop|6543|shop|till|s3cret|require";
        QTest::newRow("quoted value with blanks, quote and backslash")
            << "host=h dbname='my shop' password='a b\\'c\\\\d'"
            << "h|5432|my shop||a b'c\\d|";
        QTest::newRow("blanks around =") << "host = h   port= 7"
                                         << "h|7||||";
        QTest::newRow("uri") << "postgresql://till:p%40ss%3Aw@db.shop:6000/shop?sslmode=verify-full"
                             << "db.shop|6000|shop|till|p@ss:w|verify-full";
        QTest::newRow("uri, short scheme, no port") << "postgres://u@h/d"
                                                    << "h|5432|d|u||";
        QTest::newRow("libpq extras are accepted") << "host=h connect_timeout=3 application_name=x"
                                                   << "h|5432||||";
        QTest::newRow("port not a number") << "host=h port=abc"
                                           << "端口必须是";
        QTest::newRow("port hex") << "port=0x10"
                                  << "端口必须是";
        QTest::newRow("port too large") << "port=70000"
                                        << "端口必须是";
        QTest::newRow("unknown sslmode") << "sslmode=always"
                                         << "未知的 sslmode";
        QTest::newRow("unknown setting") << "host=h options=-cfoo"
                                         << "不支持的连接设置";
        QTest::newRow("several hosts") << "host=a,b"
                                       << "只能指定一台";
        QTest::newRow("unterminated quote") << "password='abc"
                                            << "引号未闭合";
        QTest::newRow("not keyword=value") << "just some text"
                                           << "应为";
        QTest::newRow("blank") << "   "
                               << "连接字符串为空";
    }
    void connectionStrings() {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        db::ConnectionConfig c;
        QString error;
        const bool ok = db::ParsePgConnectionString(text, c, &error);
        if (!fields.contains(QLatin1Char('|'))) {
            QVERIFY(!ok);
            QVERIFY2(error.startsWith(fields), qPrintable(error));
            QCOMPARE(c.engine, db::Engine::Sqlite); // untouched
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(c.engine, db::Engine::Postgres);
        QCOMPARE(QStringList({c.host, QString::number(c.port), c.name, c.user, c.password, c.sslmode})
                     .join(QLatin1Char('|')),
                 fields);
    }

    void settingsFromFileAndEnvironment_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QStringList>("env");  // NAME=value
        QTest::addColumn<QString>("expected"); // engine|host|port|name|user|password|sslmode, or the problem
        const QByteArray shop =
            "[Database]\ndriver=postgres\nhost=10.0.0.5\nport=5433\nname=shop\nuser=till\n"
            "password=\"p,w;#x\"\nsslmode=prefer\n";
        QTest::newRow("no file: the embedded database")
            << QByteArray() << QStringList{} << "sqlite||5432||||";
        QTest::newRow("file names the server")
            << shop << QStringList{} << "postgres|10.0.0.5|5433|shop|till|p,w;#x|prefer";
        QTest::newRow("unquoted comma in the password")
            << QByteArray("[Database]\ndriver=postgres\npassword=a,b\n") << QStringList{}
            << "postgres||5432|||a,b|";
        QTest::newRow("single fields override the file")
            << shop
            << QStringList{QStringLiteral("SELVO_PG_HOST=127.0.0.1"), QStringLiteral("SELVO_PG_PORT=6000"),
                           QStringLiteral("SELVO_PG_PASSWORD=other")}
            << "postgres|127.0.0.1|6000|shop|till|other|prefer";
        QTest::newRow("connection string overrides the file")
            << shop << QStringList{QStringLiteral("SELVO_PG=host=h dbname=d")}
            << "postgres|h|5433|d|till|p,w;#x|prefer";
        QTest::newRow("connection string without a file")
            << QByteArray() << QStringList{QStringLiteral("SELVO_PG=postgresql://u:pw@h:7/d")}
            << "postgres|h|7|d|u|pw|";
        QTest::newRow("driver back to sqlite")
            << shop << QStringList{QStringLiteral("SELVO_DB_DRIVER=sqlite")}
            << "sqlite|10.0.0.5|5433|shop|till|p,w;#x|prefer";
        QTest::newRow("unknown driver")
            << QByteArray("[Database]\ndriver=mysql\n") << QStringList{} << "未知的数据库类型“mysql”";
        QTest::newRow("port not a number")
            << QByteArray("[Database]\ndriver=postgres\nport=abc\n") << QStringList{} << "端口必须是";
        QTest::newRow("negative port from the environment")
            << shop << QStringList{QStringLiteral("SELVO_PG_PORT=-1")} << "端口必须是";
        QTest::newRow("bad sslmode") << QByteArray("[Database]\ndriver=postgres\nsslmode=yes please\n")
                                     << QStringList{} << "未知的 sslmode";
        QTest::newRow("bad connection string")
            << QByteArray() << QStringList{QStringLiteral("SELVO_PG=port=x")} << "SELVO_PG：端口必须是";
    }
    void settingsFromFileAndEnvironment() {
        QFETCH(QByteArray, conf);
        QFETCH(QStringList, env);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        if (!conf.isEmpty())
            writeFile(QDir(dir.path()).filePath(QStringLiteral("selvo.conf")), conf);
        for (const QString& kv : env)
            qputenv(kv.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                    kv.section(QLatin1Char('='), 1).toUtf8());
        const db::ConnectionConfig c = ConnectionConfigFor(dir.path());
        QCOMPARE(c.sqliteFile, QDir(dir.path()).filePath(QStringLiteral("hydb.db")));
        if (!expected.contains(QLatin1Char('|'))) {
            QVERIFY2(c.invalidReason.startsWith(expected), qPrintable(c.invalidReason));
            return;
        }
        QVERIFY2(c.invalidReason.isEmpty(), qPrintable(c.invalidReason));
        QCOMPARE(QStringList({c.engine == db::Engine::Postgres ? QStringLiteral("postgres")
                                                               : QStringLiteral("sqlite"),
                              c.host, QString::number(c.port), c.name, c.user, c.password, c.sslmode})
                     .join(QLatin1Char('|')),
                 expected);
    }

    // A setting that cannot be used stops start-up with its reason, and no database file is
    // made in its place (a till silently running on a private database would lose the shop's sales).
    void badSettingsStopStartUp() {
        QTemporaryDir dir;
        writeFile(QDir(dir.path()).filePath(QStringLiteral("selvo.conf")), "[Database]\ndriver=postgress\n");
        AppContext ctx;
        const OpenResult r = OpenDatabase(ctx, dir.path());
        QVERIFY(!r.ok);
        QVERIFY2(r.detail.startsWith(QStringLiteral("数据库设置有误：未知的数据库类型“postgress”")),
                 qPrintable(r.detail));
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("hydb.db"))));
    }

    void classifiesServerMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("failure");
        // Chinese texts as a server or libpq with zh_CN messages sends them.
        QTest::newRow("zh password")
            << "连接到\"10.0.0.5\"上的服务器，端口5432失败：致命错误:  用户 \"till\" Password 认证失败"
            << int(db::OpenFailure::BadPassword);
        QTest::newRow("zh database") << "致命错误:  数据库 \"shop\" 不存在"
                                     << int(db::OpenFailure::NoSuchDatabase);
        QTest::newRow("zh refused") << "连接到\"10.0.0.5\"上的服务器，端口5432失败：拒绝连接"
                                    << int(db::OpenFailure::ServerUnreachable);
        QTest::newRow("zh host") << "无法解释主机名 \"db.shop\" 到地址: 未知的名称或服务"
                                 << int(db::OpenFailure::ServerUnreachable);
        QTest::newRow("role missing")
            << "FATAL:  role \"till\" does not exist" << int(db::OpenFailure::BadPassword);
        QTest::newRow("no password given")
            << "fe_sendauth: no password supplied" << int(db::OpenFailure::BadPassword);
        QTest::newRow("ssl refused") << "server does not support SSL, but SSL was required"
                                     << int(db::OpenFailure::Other);
    }
    void classifiesServerMessages() {
        QFETCH(QString, text);
        QFETCH(int, failure);
        QCOMPARE(int(db::ClassifyConnectError(text)), failure);
    }

    void serverCannotBeUsed_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("detail");
        QTest::newRow("server stopped") << "stopped"
                                        << "无法连接数据库服务器：";
        QTest::newRow("wrong password") << "password"
                                        << "数据库用户名或密码错误：";
        QTest::newRow("unknown user") << "user"
                                      << "数据库用户名或密码错误：";
        QTest::newRow("missing database") << "database"
                                          << "数据库不存在：";
    }
    // Against the real server: OpenDatabase's detail, then the `selvo` program itself: both
    // start-up messages, exit, and no main window.
    void serverCannotBeUsed() {
        QFETCH(QString, situation);
        QFETCH(QString, detail);
        const auto server = TestShop::pgServer();
        if (!server)
            QSKIP("needs the PostgreSQL server of SELVO_TEST_PG (./dev test starts one)");
        db::ConnectionConfig c = *server;
        c.name = QStringLiteral("postgres");
        if (situation == QLatin1String("stopped")) {
            c.host = QStringLiteral("127.0.0.1");
            c.port = freePort();
        } else if (situation == QLatin1String("password")) {
            c.password = QStringLiteral("wrong-") + c.password;
        } else if (situation == QLatin1String("user")) {
            c.user = QStringLiteral("nobody_here");
        } else {
            c.name = QStringLiteral("selvo_no_such_shop");
        }
        QTemporaryDir dir;
        writeFile(QDir(dir.path()).filePath(QStringLiteral("selvo.conf")), confFor(c));

        AppContext ctx;
        const OpenResult r = OpenDatabase(ctx, dir.path());
        QVERIFY(!r.ok);
        QVERIFY2(r.detail.startsWith(detail), qPrintable(r.detail));
        QVERIFY(r.detail.contains(QStringLiteral("%1:%2/%3").arg(c.host).arg(c.port).arg(c.name)));
        QVERIFY(!r.detail.contains(c.password));

        const QString log = QDir(dir.path()).filePath(QStringLiteral("messages.log"));
        QProcess selvo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SELVO_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("SELVO_MESSAGE_LOG"), log);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("SELVO_TEST_PG"));
        selvo.setProcessEnvironment(env);
        selvo.start(QStringLiteral(SELVO_GUI_PATH), {});
        QVERIFY(selvo.waitForFinished(60000));
        QCOMPARE(selvo.exitCode(), 1);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("warn\t打开数据失败！ ") + detail), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("warn\t打开数据库失败！"));
    }

    // The counterpart: with sound settings the program gets past start-up and keeps running.
    void soundServerSettingsStart() {
        TestShop shop;
        QVERIFY2(shop.ok(), qPrintable(shop.error()));
        if (!shop.isPostgres())
            QSKIP("the SQLite start is the start-up tests' business; this one is about the shared server");
        const QString log = QDir(shop.dataFolder()).filePath(QStringLiteral("messages.log"));
        QProcess selvo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SELVO_DATA_DIR"), shop.dataFolder());
        env.insert(QStringLiteral("SELVO_MESSAGE_LOG"), log);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        selvo.setProcessEnvironment(env);
        selvo.start(QStringLiteral(SELVO_GUI_PATH), {});
        QVERIFY(selvo.waitForStarted());
        QVERIFY2(!selvo.waitForFinished(5000), "the program ended at start-up");
        selvo.kill();
        selvo.waitForFinished();
        QFile f(log);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        QVERIFY2(!text.contains(QStringLiteral("打开数据库失败！")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
