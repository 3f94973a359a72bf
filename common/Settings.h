#pragma once

#include <QString>

namespace Zavo {

// The settings that are not clinic data: the maker's addresses, the update server, the updater's
// public key, the contact texts and the calculator program. They live in "zavo.ini" in the
// program folder; a key that the file lacks takes its built-in default.
class Settings
{
public:
    enum Key {
        WebSite,        // the maker's web site, e.g. http://www.example.com
        ShopSite,       // the maker's shop site
        ChannelAddress, // the messaging channel's secure web link
        ChannelHandle,  // the channel's handle as printed in the channel note
        UpdateServer,   // host of the update server (plain HTTP)
        UpdatePublicKey,// publisher's Ed25519 public key (hex) for releases; none built in
        ContactSite,    // contact texts of the updater window
        ContactMail,
        CreditLine,     // author's credit and telephone on the result sheet
        Calculator,     // the platform's calculator program
        AboutName,      // the about window: the program's full name
        AboutProgrammer,// the about window: programmer's name and post
        AboutPhone,     // the about window: telephone number
        AboutSource,    // the about window: authors and title of the questionnaire's book
        AboutCredit,    // the about window: the spread-out credit line that closes up
    };

    static QString value(Key key);
    static QString defaultValue(Key key);
    static QString fileName();

    // Joins a site setting and a path ("/Soft/x.pdf") into one address.
    static QString address(Key site, const QString& path);
};

} // namespace Zavo
