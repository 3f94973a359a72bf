#include "ImportWindow.h"

#include "Bidi.h"
#include "Dialogs.h"
#include "JetImport.h"
#include "Reports.h"
#include "Version.h"
#include "Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Zavo {

ImportWindow::ImportWindow(QWidget* parent, const QString& source)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("ورود اطلاعات از فایل‌های Access"));
    setAccessibleName(windowTitle());
    resize(960, 640);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral(
            "پوشه‌ی برنامه را که از رایانه‌ی قبلی رونوشت کرده‌اید انتخاب کنید (پوشه‌ای که "
            "DBZavo\\DBZavo.mdb، DABSH.skn و sample.mdb در آن است)، یا یک فایل .mdb یا نسخه‌ی "
            "پشتیبان .mdbB را. پیش از آن‌که چیزی نوشته شود، پیش‌نمایش آنچه وارد می‌شود را می‌بینید."),
        this);
    intro->setObjectName(QStringLiteral("importIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* sourceRow = new QHBoxLayout;
    auto* sourceCaption = new QLabel(QStringLiteral("پوشه یا فایل:"), this);
    sourceCaption->setObjectName(QStringLiteral("importSourceCaption"));
    m_source = new QLineEdit(this);
    m_source->setObjectName(QStringLiteral("importSource"));
    m_source->setAccessibleName(QStringLiteral("پوشه یا فایل"));
    showPathLeftToRight(m_source);
    sourceCaption->setBuddy(m_source);
    auto* folder =
        makeLayoutButton(this, QStringLiteral("importChooseFolder"), QStringLiteral("انتخاب پوشه…"),
                         QStringLiteral("انتخاب پوشه‌ی برنامه"));
    auto* file = makeLayoutButton(this, QStringLiteral("importChooseFile"), QStringLiteral("انتخاب فایل…"),
                                  QStringLiteral("انتخاب فایل mdb یا mdbB"));
    m_previewButton =
        makeLayoutButton(this, QStringLiteral("importPreview"), QStringLiteral("پیش‌نمایش"),
                         QStringLiteral("خواندن فایل‌ها برای پیش‌نمایش"));
    sourceRow->addWidget(sourceCaption);
    sourceRow->addWidget(m_source, 1);
    sourceRow->addWidget(folder);
    sourceRow->addWidget(file);
    sourceRow->addWidget(m_previewButton);
    layout->addLayout(sourceRow);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("importCounts"));
    m_counts->setAccessibleName(QStringLiteral("شمار آزمودنی‌ها"));
    m_counts->setWordWrap(true);
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_counts->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_counts);

    m_decisions = new QTableWidget(0, 3, this);
    m_decisions->setObjectName(QStringLiteral("importDecisions"));
    m_decisions->setAccessibleName(QStringLiteral("تصمیم‌ها به ترتیب کد"));
    m_decisions->setHorizontalHeaderLabels(
        {QStringLiteral("موضوع"), QStringLiteral("کد"), QStringLiteral("شرح")});
    m_decisions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_decisions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_decisions->setTabKeyNavigation(false);
    m_decisions->setWordWrap(false);
    m_decisions->verticalHeader()->setVisible(false);
    m_decisions->horizontalHeader()->setStretchLastSection(true);
    m_decisions->setColumnWidth(0, 230);
    m_decisions->setColumnWidth(1, 80);
    layout->addWidget(m_decisions, 1);

    auto* choices = new QGroupBox(QStringLiteral("کدهایی که در اطلاعات کنونی هست"), this);
    choices->setObjectName(QStringLiteral("importExistingChoice"));
    auto* choiceLayout = new QVBoxLayout(choices);
    m_skipExisting = new QRadioButton(
        QStringLiteral(
            "آن آزمودنی‌ها وارد نشوند و در پیش‌نمایش فهرست شوند؛ بقیه وارد شوند"),
        choices);
    m_skipExisting->setObjectName(QStringLiteral("importSkipExisting"));
    m_skipExisting->setChecked(true);
    m_cancelOnExisting = new QRadioButton(QStringLiteral("هیچ چیز وارد نشود"), choices);
    m_cancelOnExisting->setObjectName(QStringLiteral("importCancelOnExisting"));
    choiceLayout->addWidget(m_skipExisting);
    choiceLayout->addWidget(m_cancelOnExisting);
    layout->addWidget(choices);

    m_takeSettings = new QCheckBox(this);
    m_takeSettings->setObjectName(QStringLiteral("importTakeSettings"));
    m_takeSettings->setText(QStringLiteral(
        "نام و نشانی کلینیک، تم، متن سوال‌ها، نمایش آرم و آرم از فایل‌ها جای تنظیمات کنونی را بگیرد"));
    m_takeSettings->setAccessibleName(m_takeSettings->text());
    m_settingsNote = new QLabel(this);
    m_settingsNote->setObjectName(QStringLiteral("importSettingsNote"));
    m_settingsNote->setWordWrap(true);
    layout->addWidget(m_takeSettings);
    layout->addWidget(m_settingsNote);

    auto* buttons = new QHBoxLayout;
    m_csvButton = makeLayoutButton(this, QStringLiteral("importSaveCsv"),
                                   QStringLiteral("ذخیره پیش‌نمایش (CSV)…"),
                                   QStringLiteral("ذخیره پیش‌نمایش به صورت CSV"));
    m_runButton = makeLayoutButton(this, QStringLiteral("importRun"), QStringLiteral("ورود اطلاعات"),
                                   QStringLiteral("ورود اطلاعات فایل‌ها"));
    auto* close = makeLayoutButton(this, QStringLiteral("importClose"), QStringLiteral("بستن"),
                                   QStringLiteral("بستن پنجره ورود اطلاعات"));
    buttons->addWidget(m_runButton);
    buttons->addWidget(m_csvButton);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(folder, &QPushButton::clicked, this, &ImportWindow::chooseFolder);
    connect(file, &QPushButton::clicked, this, &ImportWindow::chooseFile);
    connect(m_source, &QLineEdit::textEdited, this, &ImportWindow::sourceEdited);
    connect(m_source, &QLineEdit::returnPressed, this, &ImportWindow::preview);
    connect(m_previewButton, &QPushButton::clicked, this, &ImportWindow::preview);
    connect(m_csvButton, &QPushButton::clicked, this, &ImportWindow::saveCsv);
    connect(m_runButton, &QPushButton::clicked, this, &ImportWindow::runImport);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_source->setText(source);
    showPreview();
    // A file handed over (by the backup window's restore) is read as soon as the window shows.
    if (!source.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (!m_previewed)
                preview();
        });
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::chooseFolder()
{
    const QString chosen =
        Dialogs::folderName(this, QStringLiteral("پوشه‌ی برنامه‌ی قبلی"),
                            QStringLiteral("import"), Dialogs::documentsFolder());
    if (chosen.isEmpty())
        return;
    m_source->setText(QDir::toNativeSeparators(chosen));
    sourceEdited();
    preview();
}

void ImportWindow::chooseFile()
{
    const QString chosen = Dialogs::openFileName(
        this, QStringLiteral("پایگاه داده‌ی Access"), QStringLiteral("import"),
        Dialogs::documentsFolder(),
        QStringLiteral("Access (*.mdb *.mdbB *.MDB *.MDBB);;همه فایل‌ها (*)"));
    if (chosen.isEmpty())
        return;
    m_source->setText(QDir::toNativeSeparators(chosen));
    sourceEdited();
    preview();
}

void ImportWindow::sourceEdited()
{
    // What was read from another folder is not what will be imported.
    m_previewed = false;
    showPreview();
}

void ImportWindow::openProgress(const QString& text)
{
    m_progress = std::make_unique<QProgressDialog>(this);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setWindowTitle(programTitle());
    m_progress->setLabelText(text);
    m_progress->setCancelButtonText(QStringLiteral("انصراف"));
    m_progress->setAccessibleName(text);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(300);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
}

bool ImportWindow::advance(qint64 done, qint64 of)
{
    if (!m_progress)
        return true;
    m_progress->setValue(of > 0 ? int(qMin<qint64>(done * 1000 / of, 1000)) : 0);
    QCoreApplication::processEvents();
    return !m_progress->wasCanceled();
}

void ImportWindow::closeProgress()
{
    m_progress.reset();
}

bool ImportWindow::preview()
{
    if (m_busy)
        return false;
    m_previewed = false;
    showPreview();
    QString why;
    const QString chosen = QDir::fromNativeSeparators(withoutIsolates(m_source->text()).trimmed());
    if (chosen.isEmpty()) {
        Dialogs::warning(
            this,
            QStringLiteral("پوشه‌ی برنامه یا فایل Access را انتخاب کنید."),
            programTitle());
        return false;
    }
    if (!JetFiles::locate(chosen, &m_files, &why)) {
        Dialogs::warning(this, why, programTitle());
        return false;
    }
    QStringList existing;
    if (!JetImport::currentCodes(&existing, &why)) {
        Dialogs::error(this, QStringLiteral("کدهای اطلاعات کنونی خوانده نشد:\n") + why, programTitle());
        return false;
    }
    m_busy = true;
    openProgress(QStringLiteral("فایل‌ها خوانده می‌شود…"));
    JetClinic clinic;
    const bool read =
        clinic.open(m_files) &&
        m_preview.build(clinic, existing, [this](qint64 done, qint64 of) { return advance(done, of); });
    closeProgress();
    m_busy = false;
    if (!read) {
        const QString failure = clinic.failure().isEmpty() ? m_preview.failure() : clinic.failure();
        if (!failure.isEmpty())
            Dialogs::warning(this, failure + QStringLiteral("\nچیزی وارد نشد و اطلاعات برنامه دست نخورد."),
                             programTitle());
        return false;
    }
    m_previewed = true;
    showPreview();
    return true;
}

void ImportWindow::showPreview()
{
    m_decisions->setRowCount(0);
    m_csvButton->setEnabled(m_previewed);
    m_runButton->setEnabled(m_previewed);
    if (!m_previewed) {
        m_counts->setText(QStringLiteral("هنوز فایلی خوانده نشده است."));
        m_settingsNote->clear();
        return;
    }
    QStringList names;
    for (const QString& path : m_files.all())
        names.append(isolatedLtr(QDir::toNativeSeparators(path)));
    m_counts->setText(QStringLiteral("فایل‌ها: ") + names.join(QStringLiteral("، ")) + u'\n' +
                      m_preview.countLines().join(QStringLiteral("  ·  ")));
    const QList<ImportDecision>& decisions = m_preview.decisions();
    m_decisions->setRowCount(int(decisions.size()));
    for (int row = 0; row < decisions.size(); ++row) {
        const ImportDecision& decision = decisions.at(row);
        const QString cells[] = {ImportDecision::kindText(decision.kind), decision.fileCode, decision.detail};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            m_decisions->setItem(row, column, item);
        }
    }
    JetImport::OwnSettings own;
    QString why;
    if (JetImport::ownSettings(&own, &why) && own.any()) {
        m_takeSettings->setEnabled(true);
        m_settingsNote->setText(QStringLiteral(
            "اطلاعات کنونی تنظیمات خودش را دارد؛ اگر این گزینه را نزنید، تنظیمات کنونی می‌ماند و فقط "
            "آنچه هنوز همان تنظیمات آغازین برنامه است از فایل‌ها گرفته می‌شود."));
    } else {
        m_takeSettings->setChecked(true);
        m_takeSettings->setEnabled(false);
        m_settingsNote->setText(QStringLiteral(
            "اطلاعات کنونی تنظیمات خودش را ندارد؛ تنظیمات کلینیک از فایل‌ها گرفته می‌شود."));
    }
}

void ImportWindow::saveCsv()
{
    if (!m_previewed)
        return;
    const QString path =
        Dialogs::saveFileName(this, QStringLiteral("ذخیره پیش‌نمایش"), QStringLiteral("csv"),
                              Dialogs::documentsFolder(), QStringLiteral("پیش‌نمایش ورود.csv"),
                              QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : m_preview.table()) {
        QStringList cells;
        for (const QString& cell : row)
            cells.append(Reports::csvCell(cell));
        bytes += cells.join(u',').toUtf8() + "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Dialogs::error(this, QStringLiteral("پیش‌نمایش ذخیره نشد:\n") + file.errorString(),
                       programTitle());
        return;
    }
    Dialogs::notice(this, QStringLiteral("پیش‌نمایش ذخیره شد."));
}

bool ImportWindow::runImport()
{
    if (m_busy || !m_previewed)
        return false;
    const ImportPreview::Counts& counts = m_preview.counts();
    if (m_cancelOnExisting->isChecked() && !m_preview.existingCodes().isEmpty()) {
        Dialogs::warning(
            this,
            QStringLiteral(
                "%1 کد فایل‌ها در اطلاعات کنونی هست و خواسته‌اید در این صورت هیچ چیز "
                "وارد نشود؛ چیزی وارد نشد.")
                .arg(m_preview.existingCodes().size()),
            programTitle());
        return false;
    }
    if (counts.imported == 0) {
        Dialogs::information(
            this,
            QStringLiteral(
                "در این فایل‌ها آزمودنی تازه‌ای نیست؛ چیزی وارد نشد."),
            programTitle());
        return false;
    }
    if (!Dialogs::ask(
            this,
            QStringLiteral(
                "%1 آزمودنی با %2 اجرای کامل وارد می‌شود. ادامه می‌دهید؟")
                .arg(counts.imported)
                .arg(counts.administrations),
            programTitle()))
        return false;
    JetImport::Options options;
    options.cancelOnExisting = m_cancelOnExisting->isChecked();
    options.takeSettings = m_takeSettings->isChecked();
    JetImport::Outcome outcome;
    m_busy = true;
    openProgress(QStringLiteral("اطلاعات وارد می‌شود…"));
    const bool written = JetImport::run(
        m_files, options, [this](qint64 done, qint64 of) { return advance(done, of); }, &outcome);
    closeProgress();
    m_busy = false;
    if (outcome.cancelled) {
        Dialogs::information(
            this,
            QStringLiteral(
                "ورود اطلاعات لغو شد؛ اطلاعات برنامه همان‌طور که بود ماند."),
            programTitle());
        return false;
    }
    if (!written) {
        Dialogs::error(this,
                       QStringLiteral("اطلاعات وارد نشد:\n") + outcome.failure +
                           QStringLiteral("\nچیزی وارد نشد و اطلاعات برنامه دست نخورد."),
                       programTitle());
        return false;
    }
    m_imported = true;
    // What was read has been written: a second import of it would find every code present.
    m_previewed = false;
    showPreview();
    QString said = QStringLiteral("%1 آزمودنی با %2 اجرای کامل وارد شد.")
                       .arg(outcome.counts.imported)
                       .arg(outcome.counts.administrations);
    if (!outcome.settingsTaken.isEmpty())
        said += QStringLiteral("\nاز تنظیمات کلینیک: ") + outcome.settingsTaken.join(QStringLiteral("، ")) +
                QStringLiteral(".");
    Dialogs::information(this, said, programTitle());
    return true;
}

void ImportWindow::reject()
{
    // The import's own progress box is the way to stop it.
    if (m_busy)
        return;
    QDialog::reject();
}

} // namespace Zavo
