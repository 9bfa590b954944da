// The Wi-Fi key in a real credential store: a private session bus with gnome-keyring's Secret
// Service, started by this test. The key goes into the store and into no file; an older clear-text
// file is migrated; the pop-up fills the key from the store.
#include <QtTest>

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "fakes/session_bus.h"
#include "fakes/testkit.h"
#include "link/hardware_network.h"
#include "link/wifi_credentials.h"
#include "ui/link/wifi_popup.h"

using namespace rc;

namespace {

// The outer optional tells whether the callback has run, the inner one whether it delivered a key.
// A timeout and a store without a key both return nullopt, so callers cannot tell them apart.
std::optional<QString> load_key() {
    std::optional<std::optional<QString>> got;
    load_wifi_key([&got](std::optional<QString> key) { got = key; });
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, 20000)) return std::nullopt;
    return *got;
}

// Turns the asynchronous store call into a plain yes or no. True needs both a callback within 20
// seconds and the outcome Stored; error is written only when the callback runs.
bool store_key(const QString& key, QString* error = nullptr) {
    std::optional<bool> done;
    store_wifi_key(key, kKeyStoreWaitMs, [&done, error](KeyStoreOutcome outcome, const QString& why) {
        done = outcome == KeyStoreOutcome::Stored;
        if (error) *error = why;
    });
    return QTest::qWaitFor([&done] { return done.has_value(); }, 20000) && *done;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// One bus and one keyring serve all tests, so a stored key outlives the test that wrote it. Tests
// that depend on the store's earlier content therefore begin by storing a value of their own.
class TestWifiKeychain : public QObject {
    Q_OBJECT
    QTemporaryDir store_home_;
    // Members are destroyed in reverse order: the keyring process first, then the bus it talks to,
    // then the directory holding their files.
    rc::test::PrivateSessionBus bus_;
    QProcess keyring_;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void provision_press_keeps_key_in_store_only();
    void popup_fills_key_from_store();
    void clear_text_file_is_migrated();
};

void TestWifiKeychain::initTestCase() {
    for (const char* sub : {"data", "runtime", "config"}) QDir().mkpath(store_home_.filePath(QString::fromLatin1(sub)));
    // Set before the bus and the daemon start, because child processes inherit the environment as
    // it is at that moment. This keeps the developer's own keyring out of the test.
    qputenv("XDG_DATA_HOME", store_home_.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", store_home_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", store_home_.filePath(QStringLiteral("runtime")).toUtf8());
    // Owner-only access, as the XDG base directory specification demands for the runtime
    // directory.
    QFile::setPermissions(store_home_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString bus_error = bus_.start(store_home_.path());
    QVERIFY2(bus_error.isEmpty(), qPrintable(bus_error));

    // In the foreground the daemon stays a direct child, so cleanup can end it through this
    // QProcess. With --unlock it reads the password from standard input, and closing the write
    // channel below marks its end.
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY2(keyring_.waitForStarted(10000), "gnome-keyring-daemon missing (scripts/setup installs gnome-keyring)");
    keyring_.write("test-keyring-password\n");
    keyring_.closeWriteChannel();
    // The service is there once a first store succeeds.
    QString error;
    // Retried because the daemon may be running before its service answers. A single attempt can
    // itself wait up to 20 seconds, so the whole loop may exceed its 30. The last reason stays in
    // error.
    const bool ready = QTest::qWaitFor([&error] { return store_key(QStringLiteral("warm-up"), &error); }, 30000);
    QVERIFY2(ready, qPrintable(QStringLiteral("no Secret Service: ") + error));
}

void TestWifiKeychain::cleanupTestCase() {
    keyring_.terminate();
    if (!keyring_.waitForFinished(5000)) keyring_.kill();
    keyring_.waitForFinished(5000);
}

void TestWifiKeychain::provision_press_keeps_key_in_store_only() {
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    QStringList handed;
    // Replaces the installer, so the press only records what would have been handed on.
    mgr.installer_callback = [&handed](const std::string& ssid, const std::string& key) {
        handed << QString::fromStdString(ssid) << QString::fromStdString(key);
    };
    mgr.open_wifi_popup();
    auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
    QVERIFY(popup);
    // An umlaut, an apostrophe and a backslash check that the key survives encoding and quoting on
    // its way to the installer and back from the store.
    const QString key = QString::fromUtf8("Geheim-ä'\\-9731");
    popup->combo->setCurrentText(QStringLiteral("Reef"));
    popup->key_entry->setText(key);
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    QCOMPARE(handed, (QStringList{QStringLiteral("Reef"), key}));
    // Storing finishes some time after the click, so the store is asked repeatedly until the key
    // is there.
    QTRY_COMPARE_WITH_TIMEOUT(load_key().value_or(QString()), key, 20000);
    QCOMPARE(read_all(fx.home() + QStringLiteral("/.wifi_config.json")), QByteArray(R"({"ssid": "Reef", "key": ""})"));
    QVERIFY(!fx.log_text().contains(QStringLiteral("Schlüsselspeicher")));
    // Searches for the plain ASCII start of the key, which reads the same however the umlaut is
    // encoded. The search starts one level above the home directory; the next one covers the
    // keyring's own files.
    QCOMPARE(rc::test::files_holding(fx.home() + QStringLiteral("/.."), "Geheim"), QStringList());
    QCOMPARE(rc::test::files_holding(store_home_.path(), "Geheim"), QStringList());
}

void TestWifiKeychain::popup_fills_key_from_store() {
    QVERIFY(store_key(QStringLiteral("from-the-store")));
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QFile f(fx.home() + QStringLiteral("/.wifi_config.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"ssid": "Reef", "key": ""})");
    f.close();
    WindowNetworkManager mgr(app.network_manager_parts());
    mgr.open_wifi_popup();
    auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
    QVERIFY(popup);
    QCOMPARE(popup->combo->currentText(), QStringLiteral("Reef"));
    // The network name is there as soon as the pop-up opens, but the key comes from the store
    // later, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(popup->key_entry->text(), QStringLiteral("from-the-store"), 20000);
    popup->close();
}

void TestWifiKeychain::clear_text_file_is_migrated() {
    // A different key is stored first, so the final check can only pass if the migration replaced
    // it.
    QVERIFY(store_key(QStringLiteral("something-else")));
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    const QString path = fx.home() + QStringLiteral("/.wifi_config.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"ssid": "Reef", "key": "old-clear-key"})");
    f.close();
    WindowNetworkManager mgr(app.network_manager_parts());
    mgr.open_wifi_popup();
    auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
    QVERIFY(popup);
    // Checked without waiting: the old key comes straight from the file.
    QCOMPARE(popup->key_entry->text(), QStringLiteral("old-clear-key"));
    QTRY_COMPARE_WITH_TIMEOUT(read_all(path), QByteArray(R"({"ssid": "Reef", "key": ""})"), 20000);
    // Asked once, right after the file was blanked. The key must therefore reach the store before
    // it is removed from the file, or it could be lost in between.
    QCOMPARE(load_key().value_or(QString()), QStringLiteral("old-clear-key"));
    QVERIFY(!fx.log_text().contains(QStringLiteral("Schlüsselspeicher")));
    popup->close();
}

QTEST_MAIN(TestWifiKeychain)
#include "test_wifi_keychain.moc"
