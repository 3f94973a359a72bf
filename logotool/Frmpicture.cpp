#include "Frmpicture.h"

#include "Bidi.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "LogoPicture.h"
#include "Records.h"
#include "Twips.h"
#include "View.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace Zavo {

namespace {

const QString logoTable = QStringLiteral("Test");

QString chooseFirstText()
{
    return QStringLiteral("يک تصوير انتخاب کنيد");
}

QString unusableFileText()
{
    return QStringLiteral("لطفا يک تصوير انتخاب کنيد");
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

} // namespace

Frmpicture::Frmpicture(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Frmpicture"));
    setWindowTitle(QString());
    const QRect place = twipsRect(7515, 2175, 4785, 3225);
    setGeometry(place);
    setFixedSize(place.size());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(colours);
    setAutoFillBackground(true);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(twipsRect(210, 495, 2805, 2205));
    m_image->setScaledContents(true);
    m_image->setAccessibleName(QStringLiteral("پیش‌نمایش آرم"));

    m_select =
        makeButton(this, "cmdselectlogo", QStringLiteral("انتخاب آرم"), twipsRect(3360, 375, 1215, 495));
    m_store = makeButton(this, "cmdstore", QStringLiteral("ذخيره"), twipsRect(3360, 1080, 1215, 495));
    m_exit = makeButton(this, "cmdexit", QStringLiteral("خروج"), twipsRect(3360, 2520, 1215, 495));

    connect(m_select, &QPushButton::clicked, this, &Frmpicture::choose);
    connect(m_store, &QPushButton::clicked, this, &Frmpicture::store);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

bool Frmpicture::load()
{
    QString message;
    if (DataFiles::open(DataFile::Logo, &message))
        return true;
    Dialogs::plain(isVisible() ? this : nullptr, message);
    return false;
}

bool Frmpicture::hasPreview() const
{
    return !m_image->pixmap().isNull();
}

void Frmpicture::choose()
{
    const QString folder = m_chosenPath.isEmpty() ? QString() : QFileInfo(m_chosenPath).absolutePath();
    const QString picked =
        Dialogs::openFileName(this, QString(), folder, LogoPicture::qtFilter(LogoPicture::chooserFilter()));
    // Cancelling keeps the earlier choice, as the chooser still names that file.
    if (!picked.isEmpty())
        m_chosenPath = picked;
    showPicture();
}

void Frmpicture::showPicture()
{
    if (m_chosenPath.isEmpty()) {
        m_image->clear();
        return;
    }
    QFile file(m_chosenPath);
    const QPixmap picture =
        file.open(QIODevice::ReadOnly) ? LogoPicture::pictureOf(file.readAll()) : QPixmap();
    if (picture.isNull()) {
        // Nothing that the reports could not show is ever offered for storing.
        m_image->clear();
        m_chosenPath.clear();
        Dialogs::plain(this, unusableFileText());
        return;
    }
    m_image->setPixmap(picture);
}

void Frmpicture::store()
{
    if (!hasPreview()) {
        Dialogs::plain(this, chooseFirstText());
        return;
    }
    // The file is read now, so the bytes stored are its content at this moment. A file that has
    // since become empty, unreadable or no picture is refused and nothing is written.
    QFile file(m_chosenPath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            bytes.clear();
        file.close();
    }
    if (LogoPicture::formatOf(bytes).isEmpty()) {
        Dialogs::plain(this, unusableFileText());
        return;
    }

    // The new logo and its entry in the clinic's trail (kept in the main database) are written
    // in one transaction there, the logo's table reached through the main connection: a logo
    // that the trail did not take is not stored, nor an entry for a logo that was not.
    QString auditFailure;
    if (!DataFiles::isOpen(DataFile::Main) && !DataFiles::open(DataFile::Main, &auditFailure)) {
        Dialogs::plain(this,
                       QStringLiteral("آرم ذخیره نشد، چون دفتر ثبت تغییرات در دسترس نیست.\n") + auditFailure);
        return;
    }
    View table(DataFile::Logo, logoTable);
    const RecordOutcome refused = table.open()
                                      ? Records::setLogo(table, bytes)
                                      : RecordFailure{RecordFailure::Reason::Other, table.errorMessage()};
    if (refused && refused->reason == RecordFailure::Reason::TrailNotWritable) {
        Dialogs::plain(this, QStringLiteral("آرم ذخیره نشد.\n") + refused->message);
        return;
    }
    if (refused) {
        // The path is held left to right inside the Persian sentence, so its slashes stay in place.
        Dialogs::plain(this, QStringLiteral("آرم ذخیره نشد. پرونده «%1» را بررسی کنید.")
                                     .arg(isolatedLtr(DataFiles::shownLocation(DataFile::Logo))) +
                                 (table.lastError().isEmpty() ? QString() : u'\n' + table.errorMessage()));
        return;
    }
    Dialogs::plain(this, QStringLiteral("آرم با موفقيت ذخيره شد"));
}

} // namespace Zavo
