/*
 * Checks the rules that turn paths and site addresses into one another without touching a disk.
 * Path keys bring different spellings of a path to one form, and covers() compares such keys.
 * editorURL() builds the web page of a folder from its site, and OneDriveColorWriteTarget::make()
 * takes such a page apart again to name the folder whose colour is to be written. The last test
 * fixes the range of the colour numbers.
 */
#include "cloud/OneDrivePathKeys.h"
#include "cloud/OneDriveColorWriteTarget.h"
#include "cloud/OneDriveFolderColor.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace PathKeys = OneDrivePathKeys;

TEST(OneDrivePathKey, NormalisesPieces) {
    // Empty pieces and single dots vanish, and two dots remove the piece before them: a, b, c, ..,
    // d leaves /a/b/d. At the root there is nothing left to remove, so ../x becomes /x. A
    // combining accent is joined with its letter, which lets decomposed and composed names share
    // one key.
    const std::pair<QString, QString> cases[] = {
        {u""_s, u"/"_s},
        {u"/a/./b//c/../d/"_s, u"/a/b/d"_s},
        {u"../x"_s, u"/x"_s},
        {u"/../../"_s, u"/"_s},
        {u"/Users/Me/Cafe\u0301"_s, u"/Users/Me/Café"_s},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(PathKeys::key(input), expected) << input.toStdString();
    // A path covers itself and what lies below it. The comparison respects piece borders: /a/b is
    // a text prefix of /a/bc but does not cover it. The root needs its own case because it already
    // ends in a slash.
    EXPECT_TRUE(PathKeys::covers(u"/a/b"_s, u"/a/b"_s));
    EXPECT_TRUE(PathKeys::covers(u"/a/b"_s, u"/a/b/c"_s));
    EXPECT_FALSE(PathKeys::covers(u"/a/b"_s, u"/a/bc"_s));
    EXPECT_TRUE(PathKeys::covers(u"/"_s, u"/a"_s));
}

TEST(OneDriveEditorURL, BuildsBusinessAndConsumerPages) {
    // The id is the site path, then Documents, the root folder and the relative folder. The
    // slashes around Projects are not doubled.
    const auto business = PathKeys::editorURL(
        u"https://contoso-my.sharepoint.com/personal/user_contoso_com"_s, u"/Projects/"_s, u"2024/reports"_s);
    ASSERT_TRUE(business.has_value());
    EXPECT_EQ(business->toString(QUrl::FullyEncoded),
              u"https://contoso-my.sharepoint.com/personal/user_contoso_com/_layouts/15/onedrive.aspx"
              u"?id=/personal/user_contoso_com/Documents/Projects/2024/reports"_s);
    // A consumer site moves to the host onedrive.live.com, and its path survives only in the id.
    // Without a root and a folder the id ends at Documents.
    const auto consumer =
        PathKeys::editorURL(u"https://my.microsoftpersonalcontent.com/personal/abc123"_s, {}, {});
    ASSERT_TRUE(consumer.has_value());
    EXPECT_EQ(consumer->toString(QUrl::FullyEncoded),
              u"https://onedrive.live.com/my?id=/personal/abc123/Documents"_s);
    // A name that holds query syntax stays inside the one value.
    const auto odd = PathKeys::editorURL(u"https://my.microsoftpersonalcontent.com/personal/abc"_s,
                                         u"a&b=c"_s, u"100% #1"_s);
    ASSERT_TRUE(odd.has_value());
    // Reading the page back proves the escaping: a bare & would end the id after "a", and a bare #
    // would start the fragment.
    const auto target = OneDriveColorWriteTarget::make(*odd, u"x"_s, std::nullopt);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->folderPath, u"/personal/abc/Documents/a&b=c/100% #1/x"_s);
}

TEST(OneDriveEditorURL, RefusesSitesThatAreNotPersonalSites) {
    // An accepted site needs a lower-case https scheme, no user or password, a host that ends in
    // -my.sharepoint.com, and a path with a name below /personal. Each entry breaks at least one
    // of these; the fourth has the right host text, but only at the front of a longer host.
    const QString sites[] = {
        u"http://contoso-my.sharepoint.com/personal/u"_s,
        u"HTTPS://contoso-my.sharepoint.com/personal/u"_s,
        u"https://me:pw@contoso-my.sharepoint.com/personal/u"_s,
        u"https://contoso-my.sharepoint.com.evil.example/personal/u"_s,
        u"https://contoso.sharepoint.com/personal/u"_s,
        u"https://contoso-my.sharepoint.com/personal"_s,
        u"https://contoso-my.sharepoint.com/sites/team"_s,
        u"not a url at all"_s,
    };
    for (const QString& site : sites)
        EXPECT_FALSE(PathKeys::editorURL(site, {}, {}).has_value()) << site.toStdString();
}

TEST(OneDriveColorWriteTarget, ChecksPageFolderNameAndAccount) {
    // Holds two id parameters. The first one counts, so the target lies below Documents/P and not
    // below /x.
    const QUrl businessPage(
        u"https://contoso-my.sharepoint.com/personal/u_c/_layouts/15/onedrive.aspx?id=/personal/u_c/Documents/P&id=/x"_s);
    const auto target = OneDriveColorWriteTarget::make(businessPage, u"Plans"_s, std::nullopt);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->sitePath, u"/personal/u_c"_s);
    EXPECT_EQ(target->folderPath, u"/personal/u_c/Documents/P/Plans"_s);

    // If an account is given, its kind must fit the page: personal for onedrive.live.com, business
    // for a SharePoint site. Without an account, as above, this check is skipped.
    OneDriveAccountIdentity personal{u"personal||abc"_s, u"a@b.c"_s, u"abc"_s, u"個人用 — a@b.c"_s};
    OneDriveAccountIdentity business{u"business|t|c"_s, u"a@b.c"_s, std::nullopt, u"T — a@b.c"_s};
    EXPECT_FALSE(OneDriveColorWriteTarget::make(businessPage, u"Plans"_s, personal).has_value());
    EXPECT_TRUE(OneDriveColorWriteTarget::make(businessPage, u"Plans"_s, business).has_value());
    const QUrl consumerPage(u"https://onedrive.live.com/my?id=/personal/abc/Documents"_s);
    EXPECT_TRUE(OneDriveColorWriteTarget::make(consumerPage, u"Plans"_s, personal).has_value());
    EXPECT_FALSE(OneDriveColorWriteTarget::make(consumerPage, u"Plans"_s, business).has_value());

    // The name must be exactly one path piece. Two dots or a slash would point the write at a
    // folder other than a direct child of the page's folder.
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"a/b"_s})
        EXPECT_FALSE(OneDriveColorWriteTarget::make(consumerPage, name, std::nullopt).has_value());
    // The id must begin with /personal, one name and then Documents. Two dots are refused here and
    // not resolved as in a path key, and a missing id, a different parameter name, plain http or a
    // foreign host gives no target either.
    const QString badPages[] = {
        u"https://onedrive.live.com/my?id=/personal/abc"_s,
        u"https://onedrive.live.com/my?id=/personal/Documents/abc"_s,
        u"https://onedrive.live.com/my?id=/personal/abc/Documents/../x"_s,
        u"https://onedrive.live.com/my?cid=/personal/abc/Documents"_s,
        u"https://onedrive.live.com/my?id"_s,
        u"https://onedrive.live.com/my"_s,
        u"http://onedrive.live.com/my?id=/personal/abc/Documents"_s,
        u"https://example.com/my?id=/personal/abc/Documents"_s,
    };
    for (const QString& page : badPages)
        EXPECT_FALSE(OneDriveColorWriteTarget::make(QUrl(page), u"x"_s, std::nullopt).has_value())
            << page.toStdString();
}

TEST(OneDriveFolderColor, RawValuesTitlesAndSwatches) {
    // Sixteen colours make 15 the last valid number. Numbers outside 0 to 15 give no value and do
    // not fall back to some default colour.
    EXPECT_EQ(OneDriveFolderColors::allCases().size(), 16u);
    EXPECT_EQ(OneDriveFolderColors::fromRawValue(0), OneDriveFolderColor::yellow);
    EXPECT_EQ(OneDriveFolderColors::fromRawValue(15), OneDriveFolderColor::lightPink);
    EXPECT_FALSE(OneDriveFolderColors::fromRawValue(16).has_value());
    EXPECT_FALSE(OneDriveFolderColors::fromRawValue(-1).has_value());
    EXPECT_EQ(OneDriveFolderColors::title(OneDriveFolderColor::lightBlue), u"水色"_s);
    EXPECT_EQ(OneDriveFolderColors::rgb(OneDriveFolderColor::blue), 0x2087CBu);
}
