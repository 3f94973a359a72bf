#include "Settings.h"

#include "ProgramFolder.h"
#include "updatekey.h"

#include <QSettings>

namespace Zavo {

namespace {

struct Entry
{
    const char* name;
    const char* fallback;
};

// Built-in defaults use reserved example domains; a clinic's installer ships its own zavo.ini.
Entry entry(Settings::Key key)
{
    switch (key) {
    case Settings::WebSite: return {"web/site", "http://www.example.com"};
    case Settings::ShopSite: return {"web/shop", "http://shop.example.com"};
    case Settings::ChannelAddress: return {"channel/address", "https://channel.example.org/zavo_news"};
    case Settings::ChannelHandle: return {"channel/handle", "@zavo_news"};
    case Settings::UpdateServer: return {"update/server", "update.example.net"};
    // No key is built in unless the build names one; see UpdateKey.
    case Settings::UpdatePublicKey: return {"update/publicKey", ZAVO_UPDATE_PUBLIC_KEY};
    case Settings::ContactSite: return {"contact/site", "www.example.com"};
    case Settings::ContactMail: return {"contact/mail", "info@example.com"};
    case Settings::CreditLine: return {"contact/credit", "Zavo - www.example.com - 000-0000000"};
    case Settings::AboutName: return {"about/name", "زاوو، اجرا و نمره‌گذاری پرسشنامه سلامت روان"};
    case Settings::AboutProgrammer: return {"about/programmer", "گروه نرم‌افزاری زاوو، طراحی و برنامه‌نویسی"};
    case Settings::AboutPhone: return {"about/phone", "000-0000000"};
    case Settings::AboutSource: return {"about/source", "مؤلفان پرسشنامه، کتاب راهنمای آزمون"};
    case Settings::AboutCredit: return {"about/credit", "ط  ر  ا  ح  ی  .  و  .  ب  ر  ن  ا  م  ه  .  ن  و  ی  س  ی  .  .  گ  ر  و  ه  .  ز  ا  و  و  ."};
    case Settings::Calculator:
#ifdef Q_OS_WIN
        return {"programs/calculator", "calc.exe"};
#else
        return {"programs/calculator", "gnome-calculator"};
#endif
    }
    return {"", ""};
}

} // namespace

QString Settings::fileName()
{
    return dataFilePath(QStringLiteral("zavo.ini"));
}

QString Settings::defaultValue(Key key)
{
    return QString::fromUtf8(entry(key).fallback);
}

QString Settings::value(Key key)
{
    const QSettings file(fileName(), QSettings::IniFormat);
    const QString stored = file.value(QString::fromLatin1(entry(key).name)).toString().trimmed();
    return stored.isEmpty() ? defaultValue(key) : stored;
}

QString Settings::address(Key site, const QString& path)
{
    QString base = value(site);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

} // namespace Zavo
