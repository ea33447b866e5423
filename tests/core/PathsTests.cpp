#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "TestHome.h"
#include "platform/core/Bundle.h"
#include "platform/core/Localization.h"

namespace fs = std::filesystem;

class PathsTest : public TestHome {};

TEST_F(PathsTest, EverythingLivesUnderOstrelHome) {
    EXPECT_EQ(core::Paths::documents(), home / "Documents");
    EXPECT_EQ(core::Paths::caches(), home / "Caches");
    EXPECT_EQ(core::Paths::config(), home / "config");
    EXPECT_TRUE(fs::is_directory(home / "Documents"));
    fs::path tmp = core::Paths::temporary();
    EXPECT_EQ(tmp.parent_path(), home / "tmp");
    struct stat st{};
    ASSERT_EQ(stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(PathsTest, EachResetGivesANewEmptyTemporaryFolder) {
    fs::path first = core::Paths::temporary();
    { std::ofstream(first / "snapshot") << "x"; }
    core::Paths::reset();
    fs::path second = core::Paths::temporary();
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(second));
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFiles) {
    fs::path f = home / "file.bin";
    ASSERT_TRUE(core::writeFileAtomically(f, std::string("first")));
    ASSERT_TRUE(core::writeFileAtomically(f, std::string("second")));
    auto d = core::readFile(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::string(d->begin(), d->end()), "second");
    EXPECT_FALSE(core::writeFileAtomically(home / "no-such-dir" / "f", std::string("x")));
    EXPECT_FALSE(core::readFile(home / "missing"));
}

TEST_F(PathsTest, BundleFindsResourcesInsideItsFolderOnly) {
    fs::path res = home / "res";
    fs::create_directories(res / "xmls");
    { std::ofstream(res / "xmls" / "pencil.00.xml") << "<x/>"; }
    { std::ofstream(home / "secret.txt") << "no"; }
    setenv("OSTREL_RESOURCES", res.c_str(), 1);
    core::Paths::reset();
    auto& b = core::Bundle::main();
    EXPECT_EQ(b.pathForResource("pencil.00", "xml", "xmls"), res / "xmls" / "pencil.00.xml");
    EXPECT_EQ(b.pathForResource("xmls/pencil.00.xml", ""), res / "xmls" / "pencil.00.xml");
    EXPECT_FALSE(b.pathForResource("missing", "xml", "xmls"));
    EXPECT_FALSE(b.pathForResource("../secret", "txt"));
    EXPECT_FALSE(b.pathForResource("/etc/passwd", ""));
    EXPECT_FALSE(b.shortVersion().empty());
    EXPECT_FALSE(b.version().empty());
    unsetenv("OSTREL_RESOURCES");
}

TEST_F(PathsTest, LocalisedStringsFallBackToTheKey) {
    fs::path res = home / "res";
    fs::create_directories(res / "l10n");
    { std::ofstream(res / "l10n" / "fr.strings") << "# French\nCancel\tAnnuler\nTwo lines\tune\\ndeux\n"; }
    setenv("OSTREL_RESOURCES", res.c_str(), 1);
    core::Paths::reset();
    core::setLanguage("fr");
    EXPECT_EQ(core::localizedString("Cancel"), "Annuler");
    EXPECT_EQ(core::localizedString("Two lines"), "une\ndeux");
    EXPECT_EQ(core::localizedString("Not translated"), "Not translated");
    core::setLanguage("en");
    EXPECT_EQ(core::localizedString("Cancel"), "Cancel");
    core::setLanguage("../../etc");
    EXPECT_EQ(core::localizedString("Cancel"), "Cancel");
    unsetenv("OSTREL_RESOURCES");
    core::setLanguage("en");
}
