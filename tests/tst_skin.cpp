/*
 * Checks the way from a theme number, given as text, to a skin file and on to a window's style
 * sheet. The first test covers only the mapping, where an unusable number leads to an empty file
 * name. The second applies themes to real widgets from a temporary program folder that holds a
 * single skin file.
 */
#include "Skin.h"
#include "TempProgramFolder.h"

#include <QTest>
#include <QWidget>

using namespace Zavo;

class TestSkin : public QObject
{
    Q_OBJECT
private slots:
    void themeNumberToFile_data()
    {
        QTest::addColumn<QString>("th");
        QTest::addColumn<QString>("file");
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("chizh.skn");
        QTest::newRow("4") << QStringLiteral("4") << QStringLiteral("_temp.skn");
        QTest::newRow("11") << QStringLiteral("11") << QStringLiteral("office2007.skn");
        // Blanks around the number are ignored, so " 2 " gives the same file as "2".
        QTest::newRow("blanks") << QStringLiteral(" 2 ") << QStringLiteral("Green.skn");
        QTest::newRow("0") << QStringLiteral("0") << QString();
        QTest::newRow("12") << QStringLiteral("12") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("2.5") << QStringLiteral("2.5") << QString();
        QTest::newRow("letters") << QStringLiteral("x3") << QString();
        // Too large for an integer type; it must end as no theme and not wrap round to a valid
        // number.
        QTest::newRow("huge") << QStringLiteral("99999999999999999999") << QString();
    }
    void themeNumberToFile()
    {
        QFETCH(QString, th);
        QFETCH(QString, file);
        QCOMPARE(Skin::fileForTheme(Skin::themeNumber(th)), file);
    }

    void applyLoadsOnlyValidThemes()
    {
        TempProgramFolder folder;
        folder.write(QStringLiteral("Green.skn"), "QWidget { background: #00ff00; }");
        QWidget window;
        Skin skin;
        applyTheme(&window, skin, QStringLiteral("2"));
        QCOMPARE(window.styleSheet(), QStringLiteral("QWidget { background: #00ff00; }"));
        // A number outside 1 to 11 loads nothing; the window keeps the loaded look.
        QWidget other;
        // The same Skin object is used again, so loadedFile still names the file from the first
        // call.
        applyTheme(&other, skin, QStringLiteral("12"));
        QCOMPARE(skin.loadedFile(), QStringLiteral("Green.skn"));
        // A missing skin file leaves the window as it is.
        QWidget plain;
        // A fresh object, so no look loaded earlier can reach the plain window.
        Skin empty;
        // Theme 3 is within the range, but only Green.skn was written to the folder.
        applyTheme(&plain, empty, QStringLiteral("3"));
        QVERIFY(plain.styleSheet().isEmpty());
    }
};

// Widgets need a full QApplication, which the guiless main does not create.
QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
