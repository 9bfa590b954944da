// A credential store that takes every call and never answers: a service on a private session bus
// that owns the Secret Service's name and lets every message go unanswered. An older file's
// clear-text key stays where it is, and the log says so; a typed key is reported as not kept.
#include <QtTest>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <atomic>

#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "fakes/session_bus.h"
#include "link/wifi_credentials.h"
#include "ui/link/wifi_popup.h"

using namespace rc;

namespace {

// Takes every message for any path and answers none of them.
class SilentService : public QDBusVirtualObject {
public:
    // The count is what tells a store that was asked and stayed silent from one that was not there
    // at all.
    std::atomic<int> calls{0};
    // Returning false would make QtDBus send an error reply, and the caller would then have its
    // answer at once instead of running into its wait.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        return true;  // handled: no reply, no error
    }
    QString introspect(const QString&) const override { return {}; }
};

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of passing by accident.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Both tests share one bus and one silent service, so the call count runs on from test to test and
// has to be compared with an earlier reading.
class TestWifiKeychainSilent : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Declared after the folder it is started in, so it is destroyed first and the folder outlasts
    // the bus.
    rc::test::PrivateSessionBus bus_;
    SilentService service_;

private slots:
    void initTestCase() {
        for (const char* sub : {"data", "runtime", "config"}) QDir().mkpath(home_.filePath(QString::fromLatin1(sub)));
        qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", home_.filePath(QStringLiteral("runtime")).toUtf8());
        const QString error = bus_.start(home_.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The connection is known to QtDBus by its name and stays open after this local handle
        // goes out of scope, until cleanupTestCase disconnects it.
        QDBusConnection store = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("silent-store"));
        QVERIFY2(store.isConnected(), qPrintable(store.lastError().message()));
        // The handler is in place before the name is taken, so whoever finds the name on the bus
        // also finds the handler. SubPath on "/" sends calls for every path below it to the same
        // object.
        QVERIFY(store.registerVirtualObject(QStringLiteral("/"), &service_, QDBusConnection::SubPath));
        QVERIFY(store.registerService(QStringLiteral("org.freedesktop.secrets")));
    }

    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("silent-store")); }

    void an_old_clear_text_key_stays_and_the_log_says_so() {
        rc::test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        const QString path = fx.home() + QStringLiteral("/.wifi_config.json");
        const QByteArray old = R"({"ssid": "Reef", "key": "old-clear-key"})";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        WindowNetworkManager mgr(app.network_manager_parts());
        // Cuts the wait for the store to 300 ms.
        mgr.key_store_wait_ms = 300;
        const int calls_before = service_.calls;
        mgr.open_wifi_popup();
        auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
        QVERIFY(popup);
        // The old key fills the field although the store has not answered: the prefill comes from
        // the file.
        QCOMPARE(popup->key_entry->text(), QStringLiteral("old-clear-key"));
        const QString stays = QStringLiteral("⚠️ [WLAN] Der Schlüsselspeicher antwortet nicht – der WLAN-Schlüssel bleibt vorerst im Klartext in ") +
                              path + QStringLiteral(".");
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(stays), 20000);
        QTRY_VERIFY(service_.calls > calls_before);  // the store was asked, not missing
        // Byte for byte the same: without an answer from the store, the only copy of the key must
        // not be taken out of the file.
        QCOMPARE(read_all(path), old);
        QVERIFY(!fx.log_text().contains(QStringLiteral("old-clear-key")));
        // One mention in the whole log: neither a repeat nor a second kind of key store message
        // may follow.
        QCOMPARE(fx.log_text().count(QStringLiteral("Schlüsselspeicher")), 1);
        popup->close();
    }

    void a_typed_key_is_reported_as_not_kept() {
        rc::test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        WindowNetworkManager mgr(app.network_manager_parts());
        mgr.key_store_wait_ms = 300;
        // With an installer callback set, the entry is handed over and no USB run starts, so this
        // test needs no board.
        mgr.installer_callback = [](const std::string&, const std::string&) {};
        mgr.open_wifi_popup();
        auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
        QVERIFY(popup);
        popup->combo->setCurrentText(QStringLiteral("Reef"));
        popup->key_entry->setText(QStringLiteral("typed-secret"));
        mgr.send_provisioning();
        // The wait set above appears in the reason: 300 ms is reported as 0.3 s.
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(wifi_key_not_stored_line(
                                     QStringLiteral("the credential store did not answer within 0.3 s"))),
                                 20000);
        // The name is remembered all the same; the key member stays in the file but is empty, so
        // the typed key does not fall back to clear text.
        QCOMPARE(read_all(fx.home() + QStringLiteral("/.wifi_config.json")), QByteArray(R"({"ssid": "Reef", "key": ""})"));
        QVERIFY(!fx.log_text().contains(QStringLiteral("typed-secret")));
    }
};

QTEST_MAIN(TestWifiKeychainSilent)
#include "test_wifi_keychain_silent.moc"
