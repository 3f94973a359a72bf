#include "RecoveryPassphrase.h"

#include "Dialogs.h"
#include "SealedBackup.h"
#include "Version.h"

#include <QApplication>
#include <QCursor>

namespace Zavo {

bool askRecoveryPassphrase(QWidget* owner)
{
    const bool changing = SealedBackup::configured().isValid();
    if (changing &&
        !Dialogs::ask(
            owner,
            QStringLiteral(
                "رمز بازیابی نسخه‌های پشتیبان پیش از این تعیین شده است. اگر آن را عوض کنید، نسخه‌های "
                "پشتیبانی که از این پس تهیه می‌شوند با رمز تازه باز می‌شوند و نسخه‌های پیشین همچنان "
                "فقط با رمز پیشین. رمز را عوض می‌کنید؟"),
            programTitle(), QMessageBox::Question))
        return false;
    const QString first = Dialogs::password(
        owner,
        QStringLiteral(
            "رمز بازیابی نسخه‌های پشتیبان را وارد کنید (دست کم %1 نویسه).\nنسخه‌های پشتیبان رمزدار "
            "فقط با این رمز باز می‌شوند، روی هر رایانه‌ای.")
            .arg(shortestRecoveryPassphrase));
    if (first.isEmpty())
        return false;
    if (first.size() < shortestRecoveryPassphrase) {
        Dialogs::warning(owner,
                         QStringLiteral("رمز بازیابی باید دست کم %1 نویسه باشد؛ رمزی تعیین نشد.")
                             .arg(shortestRecoveryPassphrase),
                         programTitle());
        return false;
    }
    const QString second = Dialogs::password(owner, QStringLiteral("همان رمز را دوباره وارد کنید."));
    if (second != first) {
        Dialogs::warning(owner, QStringLiteral("دو رمز واردشده یکی نیستند؛ رمزی تعیین نشد."), programTitle());
        return false;
    }
    QString why;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool set = SealedBackup::setPassphrase(first, &why);
    QApplication::restoreOverrideCursor();
    if (!set) {
        Dialogs::error(owner,
                       QStringLiteral("رمز بازیابی تعیین نشد؛ تنظیمات نوشته نشد.\n") + QChar(0x2066) + why +
                           QChar(0x2069),
                       programTitle());
        return false;
    }
    Dialogs::information(
        owner,
        QStringLiteral(
            "رمز بازیابی تعیین شد. نسخه‌های پشتیبان از این پس رمزدار می‌شوند و برای تهیه آنها رمزی "
            "لازم نیست؛ بازیابی آنها رمز را می‌خواهد. رمز را بنویسید و جای امنی بیرون از این رایانه "
            "نگه دارید: رمز در هیچ جا ذخیره نمی‌شود و بدون آن هیچ کس، حتی پشتیبانی برنامه، "
            "نسخه‌های رمزدار را باز نمی‌تواند.") +
            (changing
                 ? QStringLiteral(
                       "\nنسخه‌های پشتیبانی که پیش از این تهیه شده‌اند همچنان فقط با رمز پیشین "
                       "باز می‌شوند؛ آن رمز را هم نگه دارید.")
                 : QString()),
        programTitle());
    return true;
}

} // namespace Zavo
