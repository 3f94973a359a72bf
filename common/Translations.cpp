#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Zavo {

namespace {

// Asked after Qt's translation (installed first, so searched last): answers only what that one
// leaves untranslated, so a button never shows English inside the Persian program.
class PersianFallback : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return {};
        const QByteArrayView where(context);
        if (where != "QPlatformTheme" && where != "QDialogButtonBox" && where != "QMessageBox" &&
            where != "QInputDialog" && where != "QFileDialog")
            return {};
        static const struct
        {
            const char* english;
            const char* persian;
        } texts[] = {
            {"OK", "تأیید"},
            {"&OK", "&تأیید"},
            {"Cancel", "انصراف"},
            {"&Cancel", "&انصراف"},
            {"Yes", "بله"},
            {"&Yes", "&بله"},
            {"No", "خیر"},
            {"&No", "&خیر"},
            {"Yes to &All", "بله برای &همه"},
            {"N&o to All", "خیر برای &همه"},
            {"Save", "ذخیره"},
            {"&Save", "&ذخیره"},
            {"Open", "باز کردن"},
            {"&Open", "&باز کردن"},
            {"Close", "بستن"},
            {"Apply", "اعمال"},
            {"Help", "راهنما"},
            {"Abort", "لغو"},
            {"Retry", "تلاش دوباره"},
            {"Ignore", "نادیده گرفتن"},
            {"Discard", "دور انداختن"},
            {"File &name:", "&نام فایل:"},
        };
        const QByteArrayView source(sourceText);
        for (const auto& text : texts) {
            if (source == text.english)
                return QString::fromUtf8(text.persian);
        }
        return {};
    }
};

// Asked before Qt's translation (installed last): one word for No throughout. Qt's translation
// says "نه" on the shortcut form of the button and "خیر" elsewhere; the program says "خیر".
class PersianOverride : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return {};
        const QByteArrayView where(context);
        if (where != "QPlatformTheme" && where != "QDialogButtonBox" && where != "QMessageBox")
            return {};
        const QByteArrayView source(sourceText);
        if (source == "&No")
            return QStringLiteral("&خیر");
        if (source == "No")
            return QStringLiteral("خیر");
        return {};
    }
};

} // namespace

void installPersianTranslations(QCoreApplication& app)
{
    auto* fallback = new PersianFallback(&app);
    QCoreApplication::installTranslator(fallback);
    auto* qt = new QTranslator(&app);
    // Without the translation installed the fallback alone still gives the buttons Persian texts.
    if (qt->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QCoreApplication::installTranslator(new PersianOverride(&app));
}

QString standardButtonText(const char* sourceText)
{
    return QCoreApplication::translate("QPlatformTheme", sourceText);
}

} // namespace Zavo
