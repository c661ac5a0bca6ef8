// A repository reached over https whose certificate is self-signed: the
// certificate error is not ignored, so the download fails with a logged
// error, the work ends not read and the download is still handled, so that
// the queue moves on. The certificate and key are made for the run with
// openssl.
#include "elements/xraydata.h"
#include "repository/server.h"
#include "tests/work/workfixture.h"
#include "search/searchservice.h"
#include "work/work.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

// Serves a readable archive from a local https server and lets one download of a single work run
// against it. The working directory is a temporary one for the whole run, so initTestCase has to
// succeed before the test and cleanupTestCase puts the old directory back. In the test the order
// matters: the certificate is made first, then given to the server, and the configuration is
// derived only once the server listens and its address is known. The outcome is judged from the
// service's signal, the work's log lines and state, and the server's list of requests.
class TestWorkTls : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Restored in cleanupTestCase, so that the temporary directory is no longer the current one
    // when tmp removes it.
    QString oldCurrent;

    // A self-signed certificate for 127.0.0.1 and its key, in `dir`.
    bool makeCertificate(const QString &dir, QSslConfiguration &tls)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            qWarning("openssl is needed to make the test certificate");
            return false;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The address is also given as an IP subjectAltName, so the certificate names the host
        // that is contacted and its self-signature remains the ground for refusal. With -nodes the
        // key is written unencrypted, so it can be loaded below without a passphrase.
        p.start(openssl,
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                 dir + QStringLiteral("/key.pem"), QStringLiteral("-out"), dir + QStringLiteral("/cert.pem")});
        // waitForFinished is also false when openssl cannot start or runs longer than 60 s. The
        // channels are merged, so the warning includes what openssl wrote to standard error.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("openssl failed: %s", p.readAll().constData());
            return false;
        }
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(dir + QStringLiteral("/cert.pem"));
        QFile keyFile(dir + QStringLiteral("/key.pem"));
        if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return false;
        // The algorithm must match the ec key requested above; a key that cannot be read as such
        // comes out null.
        const QSslKey key(&keyFile, QSsl::Ec);
        if (key.isNull())
            return false;
        // The caller's configuration is written only from here on, so a failure above leaves it
        // untouched.
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certs.first());
        tls.setPrivateKey(key);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend");
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        loadBuiltInXrayData();
    }

    void cleanupTestCase() { QDir::setCurrent(oldCurrent); }

    void selfSignedCertificateFails()
    {
        QSslConfiguration tls;
        QVERIFY(makeCertificate(tmp.path(), tls));
        RepositoryServer server;
        server.setTlsConfiguration(tls);
        // The archive itself is readable, so a work that ends not read points to the connection
        // and not to the data.
        server.collection.setArchive(QStringLiteral("w1"), readableArchive());
        QVERIFY(server.listen(0));
        QVERIFY(server.baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")));
        configureDeployment(tmp.filePath(QStringLiteral("data")), server.baseUrl());

        Work w(1, QJsonObject{{QStringLiteral("id"), QStringLiteral("w1")}});
        Works none;
        SearchService service(none);
        // Both spies are in place before the download starts, so no early signal or log line is
        // missed.
        QSignalSpy got(&service, &SearchService::downloadHandled);
        QSignalSpy logs(&w, &Work::log);
        service.startDownload(&w, QStringLiteral("T-tls"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(got.wait(20000));
        // wait returns at the first signal; another 50 ms of event processing gives a second one
        // the chance to show up in the count.
        QTest::qWait(50);
        QCOMPARE(got.count(), 1);
        QStringList lines;
        for (const QList<QVariant> &args : logs)
            lines << args.at(0).toString();
        // The error is logged as its number: SslHandshakeFailedError is 6, so the line sought is
        // "Work : Reply Error : T-tls : 6".
        QVERIFY2(
            lines.contains(
                QStringLiteral("Work : Reply Error : T-tls : %1").arg(int(QNetworkReply::SslHandshakeFailedError))),
            qPrintable(lines.join(QLatin1Char('\n'))));
        // Only the start is compared, which keeps the test independent of the wording of the error
        // text.
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Work : Reply Error Text : T-tls : ")));
        QCOMPARE(w.readState(), Work::ReadState::NotRead);
        QVERIFY(!w.dataOk());
        QVERIFY(!w.showEnabled());
        QVERIFY(w.members().isEmpty());
        // The handshake failed, so no request reached the server.
        QVERIFY(server.requests().isEmpty());
    }
};

QTEST_MAIN(TestWorkTls)
#include "tst_work_tls.moc"
