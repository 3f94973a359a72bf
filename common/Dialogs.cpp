/*
 * Shows the modal boxes and choosers, or, while the script is on, records what would have been
 * shown and replies from a queue without opening a window. The script is one static object shared
 * by all calls, and its answers are used first in, first out, so they must be queued in the order
 * the dialogs will come. Choosers of a kind first look up the remembered folder, run the Qt
 * dialog, strip the isolate marks put in for display, and then store the folder of the choice. The
 * dialogs live on the stack, so their helpers are tied to them and end with them.
 */
#include "Dialogs.h"

#include <QPushButton>

#include "Bidi.h"
#include "DigitKeyFilter.h"
#include "Digits.h"
#include "ProgramFolder.h"
#include "Version.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <algorithm>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace Zavo {

namespace {

struct Script
{
    bool on = false;
    QList<QVariant> answers;
    QList<Dialogs::Shown> shown;
};

// Built at first use and kept until the program ends. Nothing locks it, so it is for the thread
// that runs the dialogs.
Script& script()
{
    static Script value;
    return value;
}

QString titleOrProgram(const QString& title)
{
    return title.isEmpty() ? programTitle() : title;
}

// An empty queue gives an invalid QVariant, which toBool() reads as false and toString() as the
// empty text: that is how an unanswered dialog counts as No or cancelled. Notices and message
// boxes take nothing from the queue.
QVariant nextAnswer()
{
    return script().answers.isEmpty() ? QVariant() : script().answers.takeFirst();
}

// The defaultButton of the new entry stays NoButton here; ask() fills it in afterwards.
void record(Dialogs::Kind kind, const QString& title, const QString& text, int delayMs = 0,
            QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    script().shown.append({kind, title, text, delayMs, icon});
}

} // namespace

void Dialogs::notice(QWidget* owner, const QString& text, int delayMs)
{
    const QString title = QStringLiteral("پيام");
    if (script().on) {
        record(Kind::Notice, title, text, delayMs);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("selfClosingBox"));
    // The timer belongs to this box: it dies with it, so it can only ever close this box.
    QTimer::singleShot(delayMs, &box, [&box] {
        // Clicking OK, rather than closing the window, ends the box with the same result as the
        // user's own press.
        if (box.isVisible())
            box.button(QMessageBox::Ok)->click();
    });
    // exec() blocks in its own event loop, and that loop fires the timer, so the timer has to be
    // started before this call.
    box.exec();
}

bool Dialogs::ask(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon,
                  QMessageBox::StandardButton defaultButton)
{
    if (script().on) {
        record(Kind::Question, titleOrProgram(title), text, 0, icon);
        // last() is the entry record() has just appended, so this must directly follow it.
        script().shown.last().defaultButton = defaultButton;
        return nextAnswer().toBool();
    }
    QMessageBox box(icon, titleOrProgram(title), text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(defaultButton);
    // Escape and the close box fall to No, the only button with a rejecting role, so everything
    // but Yes returns false.
    return box.exec() == QMessageBox::Yes;
}

bool Dialogs::retryOrClose(QWidget* owner, const QString& text, const QString& title)
{
    if (script().on) {
        record(Kind::Question, titleOrProgram(title), text, 0, QMessageBox::Warning);
        return nextAnswer().toBool();
    }
    QMessageBox box(QMessageBox::Warning, titleOrProgram(title), text, QMessageBox::NoButton, owner);
    box.setLayoutDirection(Qt::RightToLeft);
    QPushButton* retry = box.addButton(QStringLiteral("تلاش دوباره"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("Retry"));
    QPushButton* close = box.addButton(QStringLiteral("بستن"), QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("Close"));
    box.setDefaultButton(retry);
    // Escape and the title bar's close count as this button, so dismissing the box never starts
    // another try.
    box.setEscapeButton(close);
    box.exec();
    // The buttons are custom ones, for which exec() returns no StandardButton value; only the
    // clicked button itself tells them apart.
    return box.clickedButton() == retry;
}

QMessageBox::StandardButton Dialogs::askYesNoCancel(QWidget* owner, const QString& text, const QString& title)
{
    if (script().on) {
        record(Kind::Choice, titleOrProgram(title), text, 0, QMessageBox::Question);
        const QVariant answer = nextAnswer();
        // The queued answer must be the button's own number, for example int(QMessageBox::No); a
        // plain true would become 1, which is none of the three. An invalid answer is caught
        // first, because toInt() would turn it into 0, which is NoButton.
        return answer.isValid() ? QMessageBox::StandardButton(answer.toInt()) : QMessageBox::Cancel;
    }
    QMessageBox box(QMessageBox::Question, titleOrProgram(title), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const int pressed = box.exec();
    return pressed == QMessageBox::Yes || pressed == QMessageBox::No ? QMessageBox::StandardButton(pressed)
                                                                     : QMessageBox::Cancel;
}

// Shared by the four OK boxes. The title is recorded and shown as it comes, so callers pass it
// through titleOrProgram() first.
void Dialogs::message(QWidget* owner, Kind kind, QMessageBox::Icon icon, const QString& text,
                      const QString& title)
{
    if (script().on) {
        record(kind, title, text, 0, icon);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setLayoutDirection(Qt::RightToLeft);
    box.exec();
}

void Dialogs::warning(QWidget* owner, const QString& text, const QString& title)
{
    message(owner, Kind::Warning, QMessageBox::Warning, text, titleOrProgram(title));
}

void Dialogs::error(QWidget* owner, const QString& text, const QString& title)
{
    // The declared default title is "Error", so the program title appears here only when a caller
    // passes an empty title explicitly.
    message(owner, Kind::Error, QMessageBox::Critical, text, titleOrProgram(title));
}

void Dialogs::information(QWidget* owner, const QString& text, const QString& title)
{
    message(owner, Kind::Information, QMessageBox::Information, text, titleOrProgram(title));
}

void Dialogs::plain(QWidget* owner, const QString& text, const QString& title)
{
    message(owner, Kind::Plain, QMessageBox::NoIcon, text, titleOrProgram(title));
}

namespace {

// Cancelling returns the empty text, and so does accepting an empty field: callers cannot tell the
// two apart.
QString askForText(QWidget* owner, const QString& prompt, const QString& title, const QString& initial,
                   bool digits)
{
    QInputDialog box(owner);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(initial);
    box.setObjectName(QStringLiteral("inputBox"));
    // The dialog's line edit is a private child, reached by type once the text has been set. If
    // none is found the box still works, without the accessible name and the digit conversion.
    if (auto* edit = box.findChild<QLineEdit*>()) {
        edit->setAccessibleName(prompt);
        if (digits)
            DigitKeyFilter::convertDigits(edit);
    }
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

} // namespace

// The initial text plays no part while scripted: it is not recorded, and an empty queue gives the
// empty text rather than the initial one.
QString Dialogs::input(QWidget* owner, const QString& prompt, const QString& title, const QString& initial)
{
    if (script().on) {
        record(Kind::Input, titleOrProgram(title), prompt);
        // The input boxes ask for subject codes: digits typed on a Persian keyboard read as digits.
        return Digits::toAscii(nextAnswer().toString());
    }
    return askForText(owner, prompt, titleOrProgram(title), initial, true);
}

QString Dialogs::textInput(QWidget* owner, const QString& prompt, const QString& title,
                           const QString& initial)
{
    if (script().on) {
        record(Kind::Input, titleOrProgram(title), prompt);
        return nextAnswer().toString();
    }
    return askForText(owner, prompt, titleOrProgram(title), initial, false);
}

// No digit conversion takes place in either branch, since a changed character would make a
// different passphrase. The record holds the prompt, not the answer.
QString Dialogs::password(QWidget* owner, const QString& prompt, const QString& title)
{
    if (script().on) {
        record(Kind::Password, titleOrProgram(title), prompt);
        return nextAnswer().toString();
    }
    QInputDialog box(owner);
    box.setWindowTitle(titleOrProgram(title));
    box.setLabelText(prompt);
    box.setTextEchoMode(QLineEdit::Password);
    box.setObjectName(QStringLiteral("passwordBox"));
    if (auto* edit = box.findChild<QLineEdit*>())
        edit->setAccessibleName(prompt);
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

namespace {

// Null until setDayText() is called, so callers test it before calling through it.
Dialogs::DayText& dayText()
{
    static Dialogs::DayText text = nullptr;
    return text;
}

// Shifts ASCII digits only: '7' is 7 past '0' and becomes U+06F7. Digits that are already Persian
// pass through unchanged, so applying this twice does no harm.
QString persianDigits(QString text)
{
    for (QChar& ch : text) {
        if (ch >= u'0' && ch <= u'9')
            ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    }
    return text;
}

// The chooser's list as a Persian user reads it: a file's size and its time of change in
// Persian digits, the day in the program's calendar.
class ChooserTexts : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // These are QFileSystemModel's fixed column positions: name 0, size 1, type 2, time of change
    // 3.
    static constexpr int SizeColumn = 1;
    static constexpr int ChangedColumn = 3;

    // Divides by 1024 until the amount is below 1024: 1536 bytes give 1.5 in the first unit, and
    // 1048576 bytes go 1024, then 1.0 in the second. The limit of 3 keeps the index inside the
    // four units, so larger sizes simply grow in the last one.
    static QString sizeText(qint64 bytes)
    {
        const QLocale persian(QLocale::Persian, QLocale::Iran);
        static const char16_t* const units[] = {u"کیلوبایت", u"مگابایت", u"گیگابایت", u"ترابایت"};
        if (bytes < 1024)
            return persian.toString(bytes) + QStringLiteral(" بایت");
        double amount = double(bytes) / 1024;
        int unit = 0;
        while (amount >= 1024 && unit < 3) {
            amount /= 1024;
            ++unit;
        }
        return persian.toString(amount, 'f', 1) + u' ' + QString::fromUtf16(units[unit]);
    }
    static QString changedText(const QDateTime& time)
    {
        if (!time.isValid())
            return {};
        const QDate day = time.date();
        // The day falls back to year/month/day when no function is set or when it returns an empty
        // text.
        const QString dayPart = dayText() ? dayText()(day) : QString();
        // Digits are converted last, over day and time together, so the day function may return
        // either kind of digits.
        return persianDigits((dayPart.isEmpty() ? day.toString(QStringLiteral("yyyy/MM/dd")) : dayPart) +
                             u' ' + time.toString(QStringLiteral("HH:mm")));
    }

    // Only the displayed text of two columns is replaced; icons, alignment and the other roles
    // come from the source. Sorting is also passed on to the source model, so it follows the real
    // sizes and times, not these texts.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole &&
            (index.column() == SizeColumn || index.column() == ChangedColumn)) {
            // The file model understands only its own indexes, so the proxy's index must be mapped
            // before asking for size or time.
            const QModelIndex source = mapToSource(index);
            if (index.column() == ChangedColumn)
                return changedText(files->lastModified(source));
            // Folders show no size.
            return files->isDir(source) ? QString() : sizeText(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The size and time columns are wide enough for their Persian texts.
void showPersianFileTexts(QFileDialog& box)
{
    // The dialog puts its own file model under the proxy, which is what the cast in data() relies
    // on. As a child of the box, the proxy is deleted with it.
    box.setProxyModel(new ChooserTexts(&box));
    // Found by the object name Qt gives the detail view; without it the columns keep their default
    // widths.
    auto* list = box.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    const QFontMetrics metrics(list->font());
    const int padding = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list) + 16;
    // Comes out of sizeText() as 999.9 in the second unit, a long sample to measure the column by.
    const QString widestSize = ChooserTexts::sizeText(qint64(999.9 * 1024 * 1024));
    const QString widestTime = ChooserTexts::changedText(QDateTime(QDate(2028, 12, 28), QTime(20, 58)));
    for (const auto& [column, widest] : {std::pair{ChooserTexts::SizeColumn, widestSize},
                                         std::pair{ChooserTexts::ChangedColumn, widestTime}})
        header->resizeSection(
            column, std::max(header->sectionSize(column), metrics.horizontalAdvance(widest) + padding));
    // Once shown (it opens at its last size), the window grows by what the columns took from the
    // names' room.
    QTimer::singleShot(0, &box, [&box, list] {
        // With columns totalling 700 pixels in a 620 pixel viewport, the box grows by 80. A zero
        // or negative result leaves it alone. These widths are final only after the layout has
        // run, hence the wait for the event loop.
        const int overflow = list->header()->length() - list->viewport()->width();
        if (overflow > 0)
            box.resize(box.width() + overflow, box.height());
    });
}

QString choosersFile()
{
    return dataFilePath(QStringLiteral("choosers.ini"));
}

// Paints the folder box from the left: the skins' style would right-align its path under the
// program's right-to-left painter and push its end under the arrow.
class LeftToRightComboPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true for a paint event keeps the combo box from painting over this drawing; other
    // events go on to it untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (!combo || event->type() != QEvent::Paint)
            return false;
        // initStyleOption() is protected in QComboBox. The using-declaration makes it nameable
        // here, and the resulting member pointer still has QComboBox's type, so it can be called
        // on the real combo box without casting it.
        struct Access : QComboBox
        {
            using QComboBox::initStyleOption;
        };
        const auto initStyleOption = &Access::initStyleOption;
        QStylePainter painter(combo);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.setPen(combo->palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        (combo->*initStyleOption)(&option);
        // Set before the edit field is measured, because the style places the arrow and the field
        // according to this direction.
        option.direction = Qt::LeftToRight;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Cutting the middle keeps both the start of the path and its last folder visible. The
        // icon's width is taken off first, since the label draws the icon in the same field.
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideMiddle,
                                                           field.width() - option.iconSize.width() - 4);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

// A path is a left-to-right run: in the right-to-left chooser "/tmp/a/b" would read "tmp/a/b/".
// The folder box lays out and paints from the left, and each path it lists is isolated as left
// to right.
void showPathsLeftToRight(QFileDialog& box)
{
    auto* folders = box.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (!folders)
        return;
    folders->setLayoutDirection(Qt::LeftToRight);
    // The combo box owns its filter, so both go together.
    folders->installEventFilter(new LeftToRightComboPainter(folders));
    QAbstractItemModel* model = folders->model();
    auto isolateRows = [model](int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model->index(row, 0);
            const QString path = index.data(Qt::DisplayRole).toString();
            // The check for the leading mark also ends a recursion: setData() emits dataChanged,
            // which calls isolateRows() again, and that second pass finds U+2066 in front and
            // stops. Without it the two would call each other endlessly.
            if (!path.isEmpty() && path.front() != QChar(0x2066))
                model->setData(index, isolatedLtr(isolatedPath(path)), Qt::DisplayRole);
        }
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, folders,
                     [isolateRows](const QModelIndex&, int first, int last) { isolateRows(first, last); });
    QObject::connect(
        model, &QAbstractItemModel::dataChanged, folders,
        [isolateRows](const QModelIndex& from, const QModelIndex& to) { isolateRows(from.row(), to.row()); });
    // Handles the rows that were there before the signals were connected. An empty model gives the
    // range 0 to -1, and the loop does not run.
    isolateRows(0, model->rowCount() - 1);
}

// Our own chooser rather than the desktop's: it speaks Persian like the rest of the program and
// its paths can be made to read left to right.
QString runChooser(QWidget* owner, QFileDialog::AcceptMode mode, const QString& caption,
                   const QString& folder, const QString& fileName, const QString& filter,
                   bool folders = false)
{
    QFileDialog box(owner, caption, folder, filter);
    box.setObjectName(QStringLiteral("fileChooser"));
    // The proxy model and the child widgets looked up by the two helpers below exist only in Qt's
    // own dialog, so this option must be set before them.
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setAcceptMode(mode);
    // The folder flag outranks the mode. Saving accepts a name that does not exist yet, while
    // opening insists on an existing file.
    box.setFileMode(folders                           ? QFileDialog::Directory
                    : mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    box.setDirectory(folder);
    if (!fileName.isEmpty())
        box.selectFile(fileName);
    showPathsLeftToRight(box);
    showPersianFileTexts(box);
    if (box.exec() != QDialog::Accepted)
        return {};
    // value(0) gives the empty text if the list is empty, where first() would not be allowed.
    return box.selectedFiles().value(0);
}

// Hands the choice back unchanged, so callers can return through it. A cancelled chooser writes
// nothing and the earlier folder stays. Scripted choices are stored as well, so they affect later
// start folders.
QString remembered(const QString& kind, const QString& chosen)
{
    if (!chosen.isEmpty()) {
        QSettings file(choosersFile(), QSettings::IniFormat);
        // Stores the parent of the choice: "/a/b/x.pdf" gives "/a/b", and a chosen folder "/a/b"
        // gives "/a". The path must already be free of isolate marks, or the stored folder would
        // not be found again.
        file.setValue(QStringLiteral("LastFolder/") + kind, QFileInfo(chosen).absolutePath());
    }
    return chosen;
}

} // namespace

QString Dialogs::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Covers both a system that names no documents folder and one whose named folder does not
    // exist.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString Dialogs::startFolder(const QString& kind, const QString& firstFolder)
{
    const QSettings file(choosersFile(), QSettings::IniFormat);
    const QString last = file.value(QStringLiteral("LastFolder/") + kind).toString();
    // A remembered folder that has gone, such as one on a removed drive, is passed over but stays
    // in the file, so it is used again once it is back. firstFolder is returned unchecked.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : firstFolder;
}

// This overload neither reads nor stores a remembered folder; the one taking a kind adds both
// around it.
QString Dialogs::openFileName(QWidget* owner, const QString& caption, const QString& folder,
                              const QString& filter)
{
    if (script().on) {
        record(Kind::OpenFile, caption, folder);
        return withoutIsolates(nextAnswer().toString());
    }
    return withoutIsolates(runChooser(owner, QFileDialog::AcceptOpen, caption, folder, QString(), filter));
}

QString Dialogs::openFileName(QWidget* owner, const QString& caption, const QString& kind,
                              const QString& firstFolder, const QString& filter)
{
    // The start folder is resolved first, so a scripted record shows the folder the chooser would
    // really open in, not necessarily firstFolder.
    return remembered(kind, openFileName(owner, caption, startFolder(kind, firstFolder), filter));
}

QString Dialogs::folderName(QWidget* owner, const QString& caption, const QString& kind,
                            const QString& firstFolder)
{
    const QString folder = startFolder(kind, firstFolder);
    QString chosen;
    if (script().on) {
        record(Kind::OpenFile, caption, folder);
        chosen = withoutIsolates(nextAnswer().toString());
    } else {
        chosen = withoutIsolates(
            runChooser(owner, QFileDialog::AcceptOpen, caption, folder, QString(), QString(), true));
    }
    return remembered(kind, chosen);
}

QString Dialogs::saveFileName(QWidget* owner, const QString& caption, const QString& kind,
                              const QString& firstFolder, const QString& fileName, const QString& filter)
{
    const QString folder = startFolder(kind, firstFolder);
    QString chosen;
    if (script().on) {
        // Recorded as one path: folder "/a/b" with name "x.pdf" gives "/a/b/x.pdf". Marks in the
        // suggested name remain in the record; only the returned path is stripped.
        record(Kind::SaveFile, caption, QDir(folder).filePath(fileName));
        chosen = withoutIsolates(nextAnswer().toString());
    } else {
        chosen =
            withoutIsolates(runChooser(owner, QFileDialog::AcceptSave, caption, folder, fileName, filter));
    }
    return remembered(kind, chosen);
}

void Dialogs::setDayText(DayText text)
{
    // Passing null brings back the plain year/month/day form.
    dayText() = text;
}

// Switching the script on or off leaves queued answers and records in place; resetScript() clears
// them.
void Dialogs::setScripted(bool on)
{
    script().on = on;
}

bool Dialogs::scripted()
{
    return script().on;
}

void Dialogs::queueAnswer(const QVariant& answer)
{
    script().answers.append(answer);
}

// A reference to the live list: later dialogs add to it, and takeShown() or resetScript() empties
// it, so copy it to keep it.
const QList<Dialogs::Shown>& Dialogs::shown()
{
    return script().shown;
}

QList<Dialogs::Shown> Dialogs::takeShown()
{
    // Moves the records out and leaves an empty list, so the next call returns only newer dialogs.
    // Queued answers are untouched.
    return std::exchange(script().shown, {});
}

// Drops leftover answers and records but does not change whether the script is on.
void Dialogs::resetScript()
{
    script().answers.clear();
    script().shown.clear();
}

} // namespace Zavo
