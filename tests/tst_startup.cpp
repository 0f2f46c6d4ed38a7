#include "vergas_e.h"

#include <QTest>

#include <clocale>
#include <cstring>

#include <langinfo.h>

// The C library's locale at start-up: the character type in UTF-8 whatever
// the desktop's locale, everything else as the desktop has it.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void utf8Characters_data();
    void utf8Characters();
};

void TestStartup::cleanup()
{
    std::setlocale(LC_ALL, "C");
}

void TestStartup::utf8Characters_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("characters");

    // What a desktop whose locale was never generated leaves in force.
    QTest::newRow("C") << QByteArray("C") << QByteArray("C.UTF-8");
    QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray("C.UTF-8");
    QTest::newRow("C.UTF-8 kept") << QByteArray("C.UTF-8") << QByteArray("C.UTF-8");
    QTest::newRow("ru_RU.UTF-8 kept") << QByteArray("ru_RU.UTF-8") << QByteArray("ru_RU.UTF-8");
}

void TestStartup::utf8Characters()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, characters);
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP("that locale is not generated here");
    const QByteArray numbers = std::setlocale(LC_NUMERIC, nullptr);
    const QByteArray messages = std::setlocale(LC_MESSAGES, nullptr);

    useUtf8Characters();

    QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), characters);
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), numbers);
    QCOMPARE(QByteArray(std::setlocale(LC_MESSAGES, nullptr)), messages);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
