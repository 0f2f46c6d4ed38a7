/*
 * Checks two start-up steps: which C locale is in force after useUtf8Characters(), and which
 * argument list qtArguments() builds from a command line and three environment variables. Each
 * test runs once per row of its _data() function, which pairs a starting state with the expected
 * result. Both tests change state that belongs to the whole process, so the locale is reset after
 * each row and the variables are set or removed anew before each call.
 */
#include "vergas_e.h"
#include "platform/platformchoice.h"

#include <QTest>

#include <clocale>
#include <cstring>

#include <langinfo.h>

// The C library's locale at start-up: the character type in UTF-8 whatever
// the desktop's locale, everything else as the desktop has it. The platform
// Qt is started on: the user's choice, else XWayland on GNOME.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void utf8Characters_data();
    void utf8Characters();
    void platform_data();
    void platform();
};

void TestStartup::cleanup()
{
    // This also runs after a skipped or failed row, so the platform rows don't inherit a locale
    // from utf8Characters().
    std::setlocale(LC_ALL, "C");
}

void TestStartup::utf8Characters_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("characters");

    // What a desktop whose locale was never generated leaves in force.
    QTest::newRow("C") << QByteArray("C") << QByteArray("C.UTF-8");
    QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray("C.UTF-8");
    // A locale that is already UTF-8 keeps its own name, and with it the character rules of its
    // language.
    QTest::newRow("C.UTF-8 kept") << QByteArray("C.UTF-8") << QByteArray("C.UTF-8");
    QTest::newRow("ru_RU.UTF-8 kept") << QByteArray("ru_RU.UTF-8") << QByteArray("ru_RU.UTF-8");
}

void TestStartup::utf8Characters()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, characters);
    // A null result means nothing was changed; going on would test whichever locale was in force
    // before.
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP("that locale is not generated here");
    // Copied into byte arrays at once, because a later setlocale() call may overwrite the string
    // returned here.
    const QByteArray numbers = std::setlocale(LC_NUMERIC, nullptr);
    const QByteArray messages = std::setlocale(LC_MESSAGES, nullptr);

    useUtf8Characters();

    QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), characters);
    // The codeset follows from the character type in force, so this checks the effect and not just
    // the locale's name.
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), numbers);
    QCOMPARE(QByteArray(std::setlocale(LC_MESSAGES, nullptr)), messages);
}

void TestStartup::platform_data()
{
    QTest::addColumn<QByteArrayList>("commandLine");
    QTest::addColumn<QByteArray>("chosenInEnvironment");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArrayList>("arguments");

    // The expected lists start with the bare program name, so the rows using the full path in
    // "started" also check that the directory is dropped.
    const QByteArrayList plain{"vergas"};
    const QByteArrayList gnome{"vergas", "-platform", gnomePlatform};
    const QByteArrayList started{"/usr/libexec/vergas/vergas"};
    QTest::newRow("GNOME with XWayland") << started << QByteArray() << QByteArray("GNOME")
                                         << QByteArray(":0") << gnome;
    // The variable holds a list separated by colons; GNOME counts in second place too.
    QTest::newRow("GNOME Classic") << started << QByteArray() << QByteArray("GNOME-Classic:GNOME")
                                   << QByteArray(":0") << gnome;
    QTest::newRow("Ubuntu's GNOME") << started << QByteArray() << QByteArray("ubuntu:GNOME")
                                    << QByteArray(":1") << gnome;
    // An empty display leaves DISPLAY unset, so there is no X server to send Qt to and no platform
    // is added.
    QTest::newRow("GNOME, Wayland only") << started << QByteArray() << QByteArray("GNOME")
                                         << QByteArray() << plain;
    // The environment's choice is not copied into the arguments; it only keeps the GNOME default
    // from being added.
    QTest::newRow("GNOME, QT_QPA_PLATFORM kept") << started << QByteArray("wayland")
                                                 << QByteArray("GNOME") << QByteArray(":0") << plain;
    QTest::newRow("GNOME, -platform kept")
        << QByteArrayList{"vergas", "-platform", "wayland"} << QByteArray() << QByteArray("GNOME")
        << QByteArray(":0") << QByteArrayList{"vergas", "-platform", "wayland"};
    // Two dashes are accepted but one is passed on, and the command line wins over the
    // environment.
    QTest::newRow("--platform over QT_QPA_PLATFORM")
        << QByteArrayList{"vergas", "--platform", "offscreen"} << QByteArray("xcb")
        << QByteArray("KDE") << QByteArray(":0") << QByteArrayList{"vergas", "-platform", "offscreen"};
    QTest::newRow("other arguments dropped")
        << QByteArrayList{"vergas", "-style", "fusion", "notes.txt"} << QByteArray()
        << QByteArray("GNOME") << QByteArray(":0") << gnome;
    // With no value to pass on, the option itself goes too.
    QTest::newRow("-platform without a name") << QByteArrayList{"vergas", "-platform"}
                                              << QByteArray() << QByteArray("KDE") << QByteArray(":0")
                                              << plain;
    QTest::newRow("KDE") << started << QByteArray() << QByteArray("KDE") << QByteArray(":0") << plain;
    QTest::newRow("sway") << started << QByteArray() << QByteArray("sway") << QByteArray(":0") << plain;
    // Entries are matched whole: beginning with GNOME is not enough.
    QTest::newRow("GNOME-Flashback alone") << started << QByteArray() << QByteArray("GNOME-Flashback")
                                           << QByteArray(":0") << plain;
    QTest::newRow("no desktop named") << started << QByteArray() << QByteArray() << QByteArray(":0")
                                      << plain;
}

void TestStartup::platform()
{
    QFETCH(QByteArrayList, commandLine);
    QFETCH(QByteArray, chosenInEnvironment);
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, display);
    QFETCH(QByteArrayList, arguments);
    // An empty value in a row stands for a variable that is absent, not for one set to an empty
    // string.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("QT_QPA_PLATFORM", chosenInEnvironment);
    set("XDG_CURRENT_DESKTOP", desktop);
    set("DISPLAY", display);

    QCOMPARE(qtArguments(commandLine), arguments);
}

// Without a GUI application no platform plugin is loaded, so changing QT_QPA_PLATFORM cannot
// disturb the test run itself.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
