// The server named in the settings file: a connection string the program
// cannot use is told once, in Russian, in the settings' terms, without
// libpq's English and without repeating a password; the program then
// starts on no home rather than on another one.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/program_home.h"
#include "support/scripted_prompts.h"

namespace {

class ProgramHomeTest : public QObject {
  Q_OBJECT

 private slots:
  void aConnectionStringThatCannotBeUsedIsToldInRussian_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("told");
    QTest::newRow("does not parse") << "host=db.office dbname" << "записана неверно";
    QTest::newRow("unknown key") << "host=db.office nosuchkey=1" << "записана неверно";
    QTest::newRow("password") << "host=db.office dbname=formix password=Sekret1" << "записан пароль";
    QTest::newRow("password in a URI") << "postgresql://ivanova:Sekret1@db.office/formix" << "записан пароль";
  }
  void aConnectionStringThatCannotBeUsedIsToldInRussian() {
    QFETCH(QString, server);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString settings = dir.filePath("formix.ini");
    {
      QFile f(settings);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(("[Data]\r\nServer=" + server + "\r\n").toLatin1());
    }
    ScriptedPrompts prompts;
    QVERIFY(app::ProgramHome(settings, prompts) == nullptr);
    QCOMPARE(prompts.errors.size(), 1);
    const QString text = prompts.errors[0];
    QVERIFY2(text.contains(told), qPrintable(text));
    QVERIFY2(text.contains("[Data]") && text.contains("Server"), qPrintable(text));
    QVERIFY2(!text.contains("Sekret1"), qPrintable(text));
    // Nothing of libpq's English: the Latin left is the file, the section,
    // the key and the example.
    QString rest = text;
    rest.remove(settings);
    rest.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
    for (const char* allowed : {"[Data]", "Server"}) rest.remove(QLatin1String(allowed));
    QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(text));
  }

  // A usable string makes a home without asking or telling anything (the
  // server is reached only when the first table opens).
  void aUsableConnectionStringMakesTheHome() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("formix.ini");
    {
      QFile f(settings);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("[Data]\r\nServer=host=db.office dbname=formix user=ivanova\r\n");
    }
    ScriptedPrompts prompts;
    auto home = app::ProgramHome(settings, prompts);
    QVERIFY(home != nullptr);
    QVERIFY(home->OnServer());
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(prompts.modalTitles.isEmpty());
  }
};

}  // namespace

QTEST_MAIN(ProgramHomeTest)
#include "program_home_test.moc"
