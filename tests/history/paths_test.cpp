/*
 * Checks how History joins directory, account and contact into its folder and its two file paths,
 * with both names passed through the SafeFileName encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "history/history.h"

namespace vastren {
namespace {

// Paths are only built, never touched, so any directory text will do.
TEST(HistoryPathsTest, EncodedUinsNameTheFolderAndBothFiles) {
    // The account names the folder and the contact the files; each is encoded on its own, so the
    // only separators are those History adds.
    const History h("/data/", u"a/b", u"..");
    EXPECT_EQ(*h.folderPath(), "/data/x0061002f0062");
    EXPECT_EQ(*h.indexFilePath(), "/data/x0061002f0062/x002e002e_idx.dat");
    EXPECT_EQ(*h.messageFilePath(), "/data/x0061002f0062/x002e002e_msg.txt");
}

TEST(HistoryPathsTest, EmptyUinsAndDirectoryStillGiveDistinctNames) {
    // An empty name encodes to "x" alone, which keeps the folder and file parts from vanishing.
    const History h("", u"", u"");
    EXPECT_EQ(*h.folderPath(), "x");
    EXPECT_EQ(*h.indexFilePath(), "x/x_idx.dat");
    EXPECT_EQ(*h.messageFilePath(), "x/x_msg.txt");
}

TEST(HistoryPathsTest, DigitsStayAsTheyAreBesideEncodedOnes) {
    // Whether to encode is decided for each name separately, and small code units are padded to
    // four digits: 1 gives 0001.
    const History h("/d/", u"123", u"\u0416\u0001");
    EXPECT_EQ(*h.folderPath(), "/d/123");
    EXPECT_EQ(*h.indexFilePath(), "/d/123/x04160001_idx.dat");
    EXPECT_EQ(*h.messageFilePath(), "/d/123/x04160001_msg.txt");
    EXPECT_EQ(SafeFileName(u"\uffff9"), "xffff0039");
}

}  // namespace
}  // namespace vastren
