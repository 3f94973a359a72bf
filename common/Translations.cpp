#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace Zavo {

namespace {

struct PersianText
{
    const char* english;
    const char* persian;
};

// A translator that answers a fixed list of button and chooser texts in some of Qt's contexts.
class PersianTexts : public QTranslator
{
public:
    PersianTexts(QObject* parent, std::initializer_list<const char*> contexts,
                 std::initializer_list<PersianText> texts)
        : QTranslator(parent),
          m_contexts(contexts),
          m_texts(texts)
    {
    }

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return {};
        const QByteArrayView where(context);
        if (std::none_of(m_contexts.begin(), m_contexts.end(),
                         [&](const char* known) { return where == known; }))
            return {};
        const QByteArrayView source(sourceText);
        for (const PersianText& text : m_texts) {
            if (source == text.english)
                return QString::fromUtf8(text.persian);
        }
        return {};
    }

private:
    std::vector<const char*> m_contexts;
    std::vector<PersianText> m_texts;
};

} // namespace

void installPersianTranslations(QCoreApplication& app)
{
    // Asked after Qt's translation (installed first, so searched last): answers only what that one
    // leaves untranslated, so a button never shows English inside the Persian program.
    QCoreApplication::installTranslator(new PersianTexts(
        &app, {"QPlatformTheme", "QDialogButtonBox", "QMessageBox", "QInputDialog", "QFileDialog"},
        {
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
        }));
    // The kind of an entry in the file chooser's list.
    QCoreApplication::installTranslator(new PersianTexts(
        &app, {"QAbstractFileIconProvider"}, {{"Folder", "پوشه"}, {"Drive", "درایو"}, {"File", "پرونده"}}));
    auto* qt = new QTranslator(&app);
    // Without the translation installed the fallback alone still gives the buttons Persian texts.
    if (qt->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Asked before Qt's translation (installed last): one word for No throughout. Qt's translation
    // says "نه" on the shortcut form of the button and "خیر" elsewhere; the program says "خیر".
    QCoreApplication::installTranslator(new PersianTexts(
        &app, {"QPlatformTheme", "QDialogButtonBox", "QMessageBox"}, {{"&No", "&خیر"}, {"No", "خیر"}}));
}

} // namespace Zavo
