#include "DataFiles.h"
#include "Dialogs.h"
#include "Reports.h"
#include "SpssExport.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Zavo;

namespace {

void addSubject(const QStringList& fields, const QStringList& answers, const QVariantList& scores)
{
    const char* const names[] = {"FName", "LName", "Sen", "Jens", "Taahol", "Tahsil", "Date", "Time", "Group",
                                 "Afsalamati", "AnxDep", "Eteghad", "Kol"};
    const QVariantList values = QVariantList(fields.cbegin() + 1, fields.cend()) + scores;
    QVariantMap row;
    for (int i = 0; i < int(std::size(names)); ++i)
        row.insert(QString::fromLatin1(names[i]), values.value(i));
    QVERIFY(Subjects::add(fields.first(), row, answers));
}

// Runs a PSPP program and gives its standard output as text.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qWarning() << program << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList csvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSpssExport : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pspp-convert")).isEmpty())
            QFAIL("GNU PSPP (pspp-convert) is needed to read the files back");
    }
    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        QStringList answers{"4", "3", "2", "1", "0", "4", "4", "4", "4", "4", "1", "1", "1"};
        addSubject({"1", "علی", "O'Neil", "25", "مرد", "متأهل", "کارشناسی ارشد", "1403/01/05", "10:00:00", "A"}, answers,
                   {10, 20, 3, 33});
        // Not scored, two answers so far.
        addSubject({"2", "مریم", "رضایی", "31", "زن", "مجرد", "دیپلم", "1403/02/01", "11:30:00", "A"}, {"2", "", "0"},
                   {QVariant(), QVariant(), QVariant(), QVariant()});
        addSubject({"3", "x", "y", "40", "زن", "مجرد", "", "1403/02/02", "12:00:00", "B"}, QStringList(13, "0"), {0, 0, 0, 0});
    }
    void cleanup()
    {
        m_folder.reset();
        Driver::deleteTopLevels();
    }

    // Values, missing values, value labels and Persian text as PSPP reads them.
    void valuesArriveAsWritten()
    {
        const QString sav = m_folder->filePath(QStringLiteral("group.sav"));
        qint64 rows = 0;
        QString error;
        QVERIFY2(SpssExport::write(sav, SubjectSelection::group(QStringLiteral("A")), &rows, &error), qPrintable(error));
        QCOMPARE(rows, 2);

        const QString csv = m_folder->filePath(QStringLiteral("values.csv"));
        run(QStringLiteral("pspp-convert"), {sav, csv});
        const QStringList lines = csvLines(csv);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), SpssExport::variableNames().join(u','));
        QCOMPARE(lines.at(1), QStringLiteral("1,علی,O'Neil,25,مرد,متأهل,کارشناسی ارشد,1403/01/05,10:00:00,A,"
                                             "4,3,2,1,0,4,4,4,4,4,1,1,1,10,20,3,33"));
        // Missing answers and scores are system-missing (blank), never 0.
        QCOMPARE(lines.at(2), QStringLiteral("2,مریم,رضایی,31,زن,مجرد,دیپلم,1403/02/01,11:30:00,A,"
                                             "2, ,0, , , , , , , , , , , , , , "));

        const QString labelled = m_folder->filePath(QStringLiteral("labels.csv"));
        run(QStringLiteral("pspp-convert"), {QStringLiteral("--labels"), sav, labelled});
        const QStringList labels = csvLines(labelled).value(1).split(u',');
        QCOMPARE(labels.mid(10, 5), QStringList({"خيلي زياد", "زياد", "کم", "خيلي کم", "اصلا"}));
    }

    // The dictionary: variable labels (item texts, scale names), kinds and the value labels.
    void dictionaryAsWritten()
    {
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"QUS\" SET \"QU\" = ? WHERE \"ID\" = '2'"),
                                {QStringLiteral("به توانایی‌های خودم اعتماد دارم، \"همیشه\".")}));
        const QString sav = m_folder->filePath(QStringLiteral("all.sav"));
        QVERIFY(SpssExport::write(sav, {}, nullptr, nullptr));
        const QString syntax = m_folder->filePath(QStringLiteral("read.sps"));
        QFile file(syntax);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("GET FILE='" + sav.toUtf8() + "'.\nDISPLAY DICTIONARY.\nDESCRIPTIVES VARIABLES=Kol Sen.\n");
        file.close();
        const QString out = m_folder->filePath(QStringLiteral("dictionary.csv"));
        run(QStringLiteral("pspp"), {syntax, QStringLiteral("-o"), out, QStringLiteral("-O"), QStringLiteral("format=csv")});
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(result.readAll());
        auto has = [&](const QString& piece) {
            if (!text.contains(piece))
                qWarning().noquote() << text;
            return text.contains(piece);
        };
        // Variable labels.
        QVERIFY(has(QStringLiteral("Q1,11,این روزها احساس می‌کنم سالم و سرحال هستم.")));
        QVERIFY(has(QStringLiteral("Q2,12,\"به توانایی‌های خودم اعتماد دارم، \"\"همیشه\"\".\"")));
        QVERIFY(has(QStringLiteral("Afsalamati,24,افزايش سلامتي و اعتماد به نفس")));
        QVERIFY(has(QStringLiteral("Kol,27,نمره کل")));
        QVERIFY(has(QStringLiteral("FName,2,نام")));
        // Value labels of the answers.
        QVERIFY(has(QStringLiteral("4,خيلي زياد")));
        QVERIFY(has(QStringLiteral("0,اصلا")));
        // The age is a number (it has a mean), the total counts only the two scored subjects.
        QVERIFY(has(QStringLiteral("سن,3,32.00")));
        QVERIFY(has(QStringLiteral("نمره کل,2,16.50")));
    }

    // An age that is not a number keeps the whole column as text, nothing lost.
    void textAgeStaysText()
    {
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"Sen\" = '۳۰ سال' WHERE \"Code\" = '3'")));
        const QString sav = m_folder->filePath(QStringLiteral("age.sav"));
        QVERIFY(SpssExport::write(sav, {}, nullptr, nullptr));
        const QString csv = m_folder->filePath(QStringLiteral("age.csv"));
        run(QStringLiteral("pspp-convert"), {QStringLiteral("-k"), QStringLiteral("Sen"), sav, csv});
        QCOMPARE(csvLines(csv), QStringList({"Sen", "25", "31", "۳۰ سال"}));
    }

    // An empty selection still makes a valid file; a file that cannot be written leaves nothing.
    void emptyAndFailedExports()
    {
        const QString sav = m_folder->filePath(QStringLiteral("none.sav"));
        qint64 rows = -1;
        QVERIFY(SpssExport::write(sav, SubjectSelection::group(QStringLiteral("Z")), &rows, nullptr));
        QCOMPARE(rows, 0);
        const QString csv = m_folder->filePath(QStringLiteral("none.csv"));
        run(QStringLiteral("pspp-convert"), {sav, csv});
        QCOMPARE(csvLines(csv).size(), 1);

        QString error;
        QVERIFY(!SpssExport::write(m_folder->filePath(QStringLiteral("missing/folder/x.sav")), {}, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("missing/folder/x.sav"))));
    }

    // From the group list's preview, beside CSV.
    void savedFromTheListPreview()
    {
        QWidget owner;
        Reports::previewGroup(&owner, QStringLiteral("B"));
        auto* preview = owner.findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview);
        QVERIFY(preview->findChild<QAction*>(QStringLiteral("saveCsv")));
        auto* action = preview->findChild<QAction*>(QStringLiteral("saveSav"));
        QVERIFY(action);
        const QString chosen = m_folder->filePath(QStringLiteral("from-preview"));
        Dialogs::queueAnswer(chosen);
        action->trigger();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first().kind, Dialogs::Kind::SaveFile);
        QCOMPARE(shown.last().text, QStringLiteral("فایل SPSS ذخیره شد."));
        const QString csv = m_folder->filePath(QStringLiteral("preview.csv"));
        run(QStringLiteral("pspp-convert"), {QStringLiteral("-k"), QStringLiteral("Code Group"),
                                             chosen + QStringLiteral(".sav"), csv});
        QCOMPARE(csvLines(csv), QStringList({"Code,Group", "3,B"}));
        preview->close();
    }
};

QTEST_MAIN(TestSpssExport)
#include "tst_spssexport.moc"
