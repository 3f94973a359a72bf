/*
 * Loads each theme's style sheet into a sample window and judges the rendered pictures. One test
 * demands that Qt raises no complaint about the sheet and that a skinned label looks different
 * from a plain one; the other compares whole windows across the themes. Sample builds the same
 * controls each time, so a difference between two windows comes from the sheet. A message handler
 * gathers Qt's style warnings in a list that the first test clears before each theme.
 */
#include "Skin.h"
#include "SkinLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace Zavo;

namespace {

// Global because a Qt message handler is a plain function and has no object to keep its findings
// in.
QStringList styleWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt reports a sheet it cannot parse or a property it does not know as a warning, not as a
    // return value, so these are picked out by their words. A message with neither word is
    // dropped.
    if (type != QtDebugMsg && (message.contains(QStringLiteral("style"), Qt::CaseInsensitive) ||
                               message.contains(QStringLiteral("property"), Qt::CaseInsensitive)))
        styleWarnings.append(message);
}

QString skinPath(int theme)
{
    return QDir(QStringLiteral(ZAVO_TEST_BIN_DIR)).filePath(Skin::fileForTheme(theme));
}

// A window with one of every kind of control the skins style.
struct Sample
{
    QWidget window;
    QLabel* plain;
    QLabel* skinned;

    Sample()
    {
        window.resize(360, 260);
        plain = new QLabel(QStringLiteral("برچسب"), &window);
        plain->setGeometry(10, 10, 120, 26);
        // Same text and, below, same size as the plain label, so that the skin is what sets the
        // two pictures apart.
        skinned = makeSkinLabel(&window, QStringLiteral("SkinLabel1"), QStringLiteral("برچسب"));
        skinned->setGeometry(140, 10, 120, 26);
        (new QPushButton(QStringLiteral("ثبت"), &window))->setGeometry(10, 44, 90, 30);
        (new QLineEdit(QStringLiteral("نام"), &window))->setGeometry(110, 44, 120, 26);
        auto* combo = new QComboBox(&window);
        combo->addItem(QStringLiteral("مرد"));
        combo->setGeometry(240, 44, 110, 26);
        auto* group = new QGroupBox(QStringLiteral("جنسيت"), &window);
        group->setGeometry(10, 80, 160, 60);
        (new QRadioButton(QStringLiteral("زن"), group))->setChecked(true);
        auto* check = new QCheckBox(QStringLiteral("آرم"), &window);
        check->setGeometry(180, 80, 100, 24);
        check->setChecked(true);
        auto* progress = new QProgressBar(&window);
        progress->setGeometry(180, 110, 160, 20);
        progress->setValue(40);
        auto* table = new QTableWidget(2, 2, &window);
        table->setGeometry(10, 150, 340, 100);
        table->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام")});
    }
};

} // namespace

class TestSkinFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qInstallMessageHandler(collectWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // Every theme's file lies beside the programs, parses, and styles skinned labels.
    void eachSkinParsesAndStylesSkinnedLabels()
    {
        for (int theme = 1; theme <= 11; ++theme) {
            const QString path = skinPath(theme);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString sheet = QString::fromUtf8(file.readAll());
            QVERIFY(sheet.contains(QStringLiteral("QLabel[skinned=\"true\"]")));

            // Emptied before the sheet is set, so that a complaint is charged to the theme that
            // caused it.
            styleWarnings.clear();
            Sample sample;
            sample.window.setStyleSheet(sheet);
            sample.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sample.window));
            const QImage plain = sample.plain->grab().toImage();
            const QImage skinned = sample.skinned->grab().toImage();
            // As a child of the window the box takes over its sheet; showing and grabbing it
            // applies the rules to its controls before the warnings are looked at.
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zavo"), QStringLiteral("پيام"),
                            QMessageBox::Ok, &sample.window);
            box.show();
            box.grab();
            QVERIFY2(styleWarnings.isEmpty(),
                     qPrintable(Skin::fileForTheme(theme) + u' ' + styleWarnings.join(u'\n')));
            QVERIFY2(plain != skinned, qPrintable(Skin::fileForTheme(theme)));
        }
    }

    // Eleven distinct looks: the same window never renders the same under two themes.
    void themesLookDistinct()
    {
        QList<QImage> looks;
        for (int theme = 1; theme <= 11; ++theme) {
            QFile file(skinPath(theme));
            QVERIFY(file.open(QIODevice::ReadOnly));
            Sample sample;
            sample.window.setStyleSheet(QString::fromUtf8(file.readAll()));
            sample.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sample.window));
            const QImage look = sample.window.grab().toImage();
            // Position 0 holds theme 1, hence other + 1 in the message. Theme 3, for example, is
            // compared with positions 0 and 1, so by theme 11 each pair has been compared once.
            for (int other = 0; other < looks.size(); ++other)
                QVERIFY2(looks.at(other) != look,
                         qPrintable(QStringLiteral("themes %1 and %2").arg(other + 1).arg(theme)));
            looks.append(look);
        }
    }
};

QTEST_MAIN(TestSkinFiles)
#include "tst_skinfiles.moc"
