/*
 * Registers a recording application as the default for a scheme in a fake desktop, opens an
 * address and checks what the application was started with.
 */
#include "platform/DesktopURLHandler.h"
#include "support/DesktopFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(DesktopURLHandler, StartsTheSchemesDefaultApplicationWithTheEncodedAddress) {
    test::DesktopFixture desktop;
    desktop.addRecordingApplication(u"office"_s, u"Office"_s, {u"x-scheme-handler/ms-excel"_s});
    desktop.setDefaultApplication(u"x-scheme-handler/ms-excel"_s, u"office"_s);
    const QUrl uri(u"ms-excel:ofe%7Cu%7Chttps://contoso.sharepoint.com/Lib/a%20b%27s.xlsx"_s);

    EXPECT_TRUE(DesktopURLHandler::hasHandler(u"ms-excel"_s));
    ASSERT_TRUE(DesktopURLHandler::open(uri).has_value());
    const auto record = desktop.waitForRecord(u"office"_s);
    ASSERT_TRUE(record.has_value());
    // Skips the record's first entry; the rest must be exactly one argument, the address still
    // percent-encoded.
    EXPECT_EQ(record->mid(1), QStringList{uri.toString(QUrl::FullyEncoded)});

    // One address has a scheme without an application, the other is empty and has no scheme. Both
    // must report the same error code.
    for (const QUrl& unhandled :
         {QUrl(u"ms-word:ofe%7Cu%7Chttps://contoso.sharepoint.com/a.docx"_s), QUrl()}) {
        const auto opened = DesktopURLHandler::open(unhandled);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, DesktopURLHandler::noHandler);
    }
    EXPECT_FALSE(DesktopURLHandler::hasHandler(u"ms-word"_s));
}
