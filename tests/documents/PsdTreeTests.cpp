// The PSD import tree and the intermediate it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "documents/psd/PsdTree.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "tests/documents/PsdTestSupport.h"

using namespace psdtest;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<psd::Document> buildFrom(const std::string& path, int& status) {
    psd::PsdTreeBuilder builder(path);
    return builder.build(status);
}

// The input always goes to in.psd inside dir, so a second call with the same folder overwrites the
// first file. A wrong status is recorded without stopping, which is why callers still assert the
// returned document.
std::unique_ptr<psd::Document> buildBytes(const TempDir& dir, const Bytes& file) {
    const auto path = dir.path() / "in.psd";
    writeAll(path, file);
    int status = 1;
    auto doc = buildFrom(path.string(), status);
    EXPECT_EQ(status, psd_status_done);
    return doc;
}

// "Layer" (pixels) or "Group[child, ...]" for the tree, top first.
std::string shape(const psd::LayerGroup& g) {
    std::string s;
    for (const auto& c : g.children()) {
        if (!s.empty()) s += ", ";
        s += c->name();
        // Recursion puts a group's children in brackets directly after its name, so an empty group
        // shows as "Empty[]" and differs from a layer of that name.
        if (c->isGroup()) s += "[" + shape(static_cast<const psd::LayerGroup&>(*c)) + "]";
    }
    return s;
}

core::Value plistAt(const fs::path& p) {
    auto r = core::plist::readFile(p);
    EXPECT_TRUE(r) << p << ": " << r.error;
    // A failed read is recorded above, and the empty value lets the caller go on to its remaining
    // checks.
    return r ? *r.value : core::Value();
}

// Lists files only, relative to root. Folders are left out, so a test that cares about an empty
// folder has to look for it separately. Sorting is needed because directory iteration has no fixed
// order.
std::vector<std::string> filesUnder(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

File canvas(uint32_t w, uint32_t h) {
    File f;
    f.width = w;
    f.height = h;
    return f;
}

}  // namespace

TEST(PsdTreeFixture, GimpGroupsBecomeTheTreeAndTheIntermediate) {
    // Has to exist before the build, or the size message logged during it would be missed.
    core::LogCapture log;
    int status = 1;
    auto doc = buildFrom(fixture("gimp-groups.psd"), status);
    ASSERT_EQ(status, psd_status_done);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(log.contains("width 64 height 48"));
    EXPECT_EQ(doc->width(), 64);
    EXPECT_EQ(doc->height(), 48);
    EXPECT_EQ(shape(*doc),
              "Outside, Sketch[Hidden screen, Inner[\xC3\x89" "bauche \xE2\x9C\x93 multiply]], Red half, Background");
    // Only pixel layers count: the groups Sketch and Inner are left out of the five.
    EXPECT_EQ(psd::psdTreeCountLayers(*doc), 5);

    TempDir dir;
    std::vector<float> progress;
    // The callback is set before the write that triggers it. Five layers give five calls, each a
    // fifth further, ending at exactly 1.
    doc->setProgress([&](float f) { progress.push_back(f); });
    psd::psdTreeWriteDocument(*doc, dir.str());
    // Numbers run top to bottom through the whole tree without restarting in a group, while the
    // group names become the folders in front.
    EXPECT_EQ(doc->layerNameList(),
              (std::vector<std::string>{"Layer 0", "Sketch/Layer 1", "Sketch/Inner/Layer 2", "Layer 3", "Layer 4"}));
    EXPECT_EQ(progress, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));

    struct Want {
        const char* file;
        int x, y, w, h;
        const char* blend;
        int opacity, visible;
        const char* name;
        uint8_t rgba[4];
    };
    // Bounds are kept as stored, not cut to the canvas: "Outside" starts at y -5 and ends at x 54
    // + 20 = 74 on a canvas 64 wide. The hidden layer is also written, with visible 0.
    const Want wants[] = {
        {"Layer 0", 54, -5, 20, 20, "Normal", 255, 1, "Outside", {10, 20, 30, 255}},
        {"Sketch/Layer 1", 0, 0, 10, 10, "Screen", 255, 0, "Hidden screen", {0, 255, 0, 255}},
        {"Sketch/Inner/Layer 2", 20, 10, 30, 30, "Multiply", 255, 1, "\xC3\x89" "bauche \xE2\x9C\x93 multiply",
         {0, 0, 255, 255}},
        {"Layer 3", 4, 4, 20, 20, "Normal", 128, 1, "Red half", {255, 0, 0, 255}},
        {"Layer 4", 0, 0, 64, 48, "Normal", 255, 1, "Background", {255, 255, 255, 255}},
    };
    for (const Want& w : wants) {
        const fs::path png = dir.path() / (std::string(w.file) + ".png");
        core::Value info = plistAt(png.string() + ".plist");
        EXPECT_EQ(info["x"], core::Value(w.x)) << w.file;
        EXPECT_EQ(info["y"], core::Value(w.y)) << w.file;
        EXPECT_EQ(info["width"], core::Value(w.w)) << w.file;
        EXPECT_EQ(info["height"], core::Value(w.h)) << w.file;
        EXPECT_TRUE(info["x"].isInteger());
        EXPECT_EQ(info["blend mode"].stringValue(), w.blend) << w.file;
        EXPECT_EQ(info["opacity"], core::Value(w.opacity)) << w.file;
        EXPECT_EQ(info["visible"], core::Value(w.visible)) << w.file;
        EXPECT_EQ(info["transparency protected"], core::Value(0)) << w.file;
        EXPECT_EQ(info["spacedNamed"].stringValue(), w.name) << w.file;
        EXPECT_EQ(info["unicode name"].stringValue(), w.name) << w.file;
        auto image = readPng(png);
        ASSERT_TRUE(image) << w.file;
        EXPECT_EQ(image->width, w.w);
        EXPECT_EQ(image->height, w.h);
        // Byte offset of the centre pixel: for a 20 x 20 layer (10 * 20 + 10) * 4 = 840. The
        // centre keeps the check away from the edges.
        const size_t mid = (size_t(w.h / 2) * size_t(w.w) + size_t(w.w / 2)) * 4;
        EXPECT_EQ(Bytes(image->rgba.begin() + long(mid), image->rgba.begin() + long(mid) + 4),
                  Bytes(w.rgba, w.rgba + 4))
            << w.file;
    }
    EXPECT_EQ(filesUnder(dir.path()).size(), 10u) << "a PNG and a property list per layer, nothing else";
}

// A failed build returns null and tells the reason through status alone; the two failures here
// must stay distinguishable.
TEST(PsdTreeFixture, LoadFailuresGiveTheReaderStatus) {
    int status = 0;
    EXPECT_EQ(buildFrom(fixture("imagemagick-16bit.psd"), status), nullptr);
    EXPECT_EQ(status, psd_status_unsupport_color_depth);
    EXPECT_EQ(buildFrom("/nonexistent/x.psd", status), nullptr);
    EXPECT_EQ(status, psd_status_invalid_file);
    auto doc = buildFrom(fixture("imagemagick-8bit.psd"), status);
    ASSERT_TRUE(doc);
    for (const auto& c : doc->children()) EXPECT_STREQ(c->blendModeName(), "unknown") << c->name();
}

TEST(PsdTree, DividersCloseGroupsAndAStrayOneIsIgnored) {
    TempDir dir;
    File f = canvas(4, 4);
    // Bottom first. A stray divider at the top level sits between "bottom" and the group;
    // the group's divider has another name, as other programs write it.
    f.records = {solid("bottom", 0, 0, 1, 1, 0xFF000000), divider(), divider("End of A"),
                 solid("in A", 0, 0, 1, 1, 0xFF000000), folder("A"), divider(),
                 solid("top", 0, 0, 1, 1, 0xFF000000)};
    auto doc = buildBytes(dir, build(f));
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(*doc), "top, A[in A], bottom");
}

TEST(PsdTree, GroupsNestAndEmptyGroupsWriteNothing) {
    TempDir dir;
    File f = canvas(4, 4);
    // From the end: "nothing", then A opens, Empty opens and closes at once, B opens, takes "deep"
    // and closes, and the last divider closes A before "base". Each divider closes the innermost
    // open group.
    f.records = {solid("base", 0, 0, 4, 4, 0xFFFFFFFF),
                 divider(),  // end of A
                 divider(),  // end of B
                 solid("deep", 1, 1, 2, 2, 0x80FF0000),
                 folder("B"),
                 divider(),  // end of Empty
                 folder("Empty"),
                 folder("A"),
                 solid("nothing", 0, 0, 0, 0, 0)};
    f.records.back().channels = {{-1, 0, {}}, {0, 0, {}}, {1, 0, {}}, {2, 0, {}}};
    auto doc = buildBytes(dir, build(f));
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(*doc), "nothing, A[Empty[], B[deep]], base");
    const fs::path out = dir.path() / "out";
    psd::psdTreeWriteDocument(*doc, out.string());
    // Groups take no number, and the empty layer still uses up 0, so "deep" is 1 and "base" 2.
    EXPECT_EQ(doc->layerNameList(), (std::vector<std::string>{"Layer 0", "A/B/Layer 1", "Layer 2"}));
    EXPECT_EQ(filesUnder(out), (std::vector<std::string>{"A/B/Layer 1.png", "A/B/Layer 1.png.plist",
                                                         "Layer 0.png.plist", "Layer 2.png", "Layer 2.png.plist"}))
        << "a 0 x 0 layer gets its property list only; an empty group no folder";
    // Needed besides the file list above, which would not show an empty folder.
    EXPECT_FALSE(fs::exists(out / "A" / "Empty"));
    // PNG holds straight alpha: red at alpha 128 stays red.
    auto deep = readPng(out / "A/B/Layer 1.png");
    ASSERT_TRUE(deep);
    // The source colour is 0x80FF0000. Premultiplied output would hold 128 in red instead of 255.
    EXPECT_EQ(Bytes(deep->rgba.begin(), deep->rgba.begin() + 4), Bytes({255, 0, 0, 128}));
}

TEST(PsdTree, GroupNamesCannotLeaveTheIntermediateFolder) {
    TempDir dir;
    // Nested this deep so that escaping names still land inside the temporary folder, where the
    // checks below can see them: from here "../.." reaches "a" and "../../../outside" reaches the
    // sibling made next.
    const fs::path out = dir.path() / "a" / "b" / "out";
    fs::create_directories(out);
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    // Made before the write, so a group called "link" meets an existing link and would put its
    // files in "outside" if the writer followed it.
    fs::create_directory_symlink(outside, out / "link");

    // Covers climbing and absolute paths, empty and dot names, a name of 255 bytes, two equal
    // names, invalid UTF-8, and names equal to files the writer itself makes for layers.
    const std::vector<std::string> names = {"../..", "a/b", "", ".", "..", std::string(255, 'n'),
                                            "Layer 0.png", "Layer 1.png.plist", "Same", "Same", "link",
                                            "/abs", "\xFF\xFE bad utf8", "../../../outside"};
    File f = canvas(2, 2);
    for (const std::string& n : names) {
        // The divider comes first because records are bottom first; each group then holds one
        // pixel layer, so each name leads to a file being written.
        f.records.push_back(divider());
        f.records.push_back(solid("px", 0, 0, 1, 1, 0xFF102030));
        f.records.push_back(folder(n));
    }
    // Pushed last, this layer is topmost and gets number 0 at the top level, where its PNG shares
    // its name with the group "Layer 0.png".
    f.records.push_back(solid("Layer 0.png", 0, 0, 1, 1, 0xFF000000));
    auto doc = buildBytes(dir, build(f));
    ASSERT_TRUE(doc);
    // The input lies in the watched folder and would otherwise show up in the listing of its top
    // level.
    fs::remove(dir.path() / "in.psd");
    psd::psdTreeWriteDocument(*doc, out.string());

    // Nothing beside the intermediate, nothing through the link.
    EXPECT_EQ(filesUnder(dir.path() / "a"), [&] {
        std::vector<std::string> v;
        for (auto& p : filesUnder(out)) v.push_back("b/out/" + p);
        return v;
    }());
    EXPECT_TRUE(fs::is_empty(outside));
    std::set<std::string> top;
    for (auto& e : fs::directory_iterator(dir.path())) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"a", "outside"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "a" / "b" / "out" / "link"));
    // Every layer has its own files, listed once, inside the folder.
    const auto& list = doc->layerNameList();
    EXPECT_EQ(list.size(), names.size() + 1);
    // A set drops duplicates, so equal sizes prove that no two layers share a path, including
    // those in the two groups named "Same".
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
    // Resolving links and dots first makes the prefix test below meaningful, and the final slash
    // keeps a sibling such as "out2" from passing as inside.
    const std::string root = fs::weakly_canonical(out).string() + "/";
    for (const std::string& entry : list) {
        const fs::path png = out / (entry + ".png");
        EXPECT_TRUE(fs::is_regular_file(png)) << entry;
        EXPECT_TRUE(fs::is_regular_file(png.string() + ".plist")) << entry;
        EXPECT_EQ(fs::weakly_canonical(png).string().rfind(root, 0), 0u) << entry;
        // The group named "link" must have been given a real folder of its own.
        EXPECT_FALSE(fs::is_symlink(png.parent_path())) << entry;
    }
    // 255 bytes is the usual file name limit, which the long group name would pass if anything
    // were appended to it uncut.
    for (auto& e : fs::recursive_directory_iterator(out))
        EXPECT_LE(e.path().filename().string().size(), 255u);
}

TEST(PsdTree, GroupFolderNames) {
    // Separators, the tab and broken UTF-8 bytes each become one underscore; in "bad \xC3(" only
    // the lead byte is replaced and the bracket stays. "." and ".." are changed because they mean
    // folders, "..." is an ordinary name. The underscore after .png and .plist keeps a folder from
    // taking the name of a layer's file. In the last case a cut at 200 bytes would split the
    // three-byte character after 199 letters, so it is dropped whole.
    const std::pair<std::string, std::string> cases[] = {
        {"Sketch", "Sketch"},
        {"", "Group"},
        {".", "_"},
        {"..", "__"},
        {"../..", ".._.."},
        {"a/b", "a_b"},
        {"...", "..."},
        {"Layer 3.png", "Layer 3.png_"},
        {"x.plist", "x.plist_"},
        {"tab\there", "tab_here"},
        {"\xC3\x89" "bauche", "\xC3\x89" "bauche"},
        {"bad \xC3(", "bad _("},
        {std::string(199, 'a') + "\xE2\x9C\x93", std::string(199, 'a')},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(psd::psdGroupFolderName(in), want) << in;
    EXPECT_EQ(psd::psdGroupFolderName(std::string(1000, 'z')).size(), 200u);
}

TEST(PsdTree, LayerPropertyListNamesAndAttributes) {
    TempDir dir;
    psd::Layer layer("bad \xFF name");
    layer.setBounds(3, 4, 1, 1);
    // Red with alpha 0: a fully transparent pixel must still reach the PNG with its alpha of 0.
    const uint32_t px = 0x00FF0000;
    layer.setPixels(&px, 1);
    layer.setBlendMode(psd_blend_mode_unknown);
    layer.setOpacity(7);
    layer.setTransparencyProtected(1);
    layer.setVisible(0);
    const fs::path png = dir.path() / "Layer 9.png";
    psd::psdTreeWriteLayer(layer, png.string());
    core::Value info = plistAt(png.string() + ".plist");
    EXPECT_FALSE(info.contains("spacedNamed")) << "not valid UTF-8";
    // The two names differ when there is nothing to write: the Unicode one is present but empty,
    // the other is left out.
    EXPECT_EQ(info["unicode name"], core::Value(""));
    EXPECT_EQ(info["blend mode"], core::Value("unknown"));
    EXPECT_EQ(info["opacity"], core::Value(7));
    EXPECT_EQ(info["transparency protected"], core::Value(1));
    EXPECT_EQ(info["visible"], core::Value(0));
    // Four bounds, blend mode, opacity, visible, transparency protected and unicode name make
    // nine; "spacedNamed" would be the tenth.
    EXPECT_EQ(info.count(), 9u);
    auto image = readPng(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba[3], 0);

    // The shown name prefers the Unicode name (trailing NULs gone); padded Pascal names
    // keep their blanks in "spacedNamed".
    psd::Layer krita("Layer 1        ");
    // D83D DE00 is a surrogate pair for one character, which becomes the four UTF-8 bytes F0 9F 98
    // 80. The length checked below counts UTF-16 units, so the pair counts twice: 7 units less 2
    // NULs leave 5.
    const uint16_t units[] = {'I', 'n', 'k', 0xD83D, 0xDE00, 0, 0};
    krita.setUnicodeName(units, 7);
    EXPECT_EQ(krita.unicodeNameLength(), 5);
    EXPECT_EQ(krita.displayName(), "Ink\xF0\x9F\x98\x80");
    psd::Layer plain("Layer 1        ");
    EXPECT_EQ(plain.displayName(), "Layer 1        ");
    // A low surrogate without its partner has no UTF-8 form and becomes U+FFFD, the bytes EF BF
    // BD, while its neighbours survive.
    const uint16_t lone[] = {'a', 0xDC00, 'b'};
    plain.setUnicodeName(lone, 3);
    EXPECT_EQ(plain.displayName(), "a\xEF\xBF\xBD" "b");
}

TEST(PsdTree, BlendModeNames) {
    std::string got;
    // The values include both sides of each change in the table: 2 and 3, 5 and 6, 9 and 10, 23
    // and 24. Several numbers share a name, and -1 checks that a negative one does not index
    // anything.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 22, 23, 24, 100, -1}) {
        psd::Layer l("x");
        l.setBlendMode(n);
        got += std::to_string(n) + ":" + psd::psdBlendModeName(l) + " ";
    }
    // One joined string makes a failure show the whole mapping at once.
    EXPECT_EQ(got,
              "0:Normal 1:Normal 2:Normal 3:Multiply 4:Multiply 5:Multiply 6:Screen 7:Screen 8:Screen 9:Screen "
              "10:Normal 17:Normal 22:Normal 23:Normal 24:unknown 100:unknown -1:unknown ");
}

TEST(PsdTree, LayerPathWithExtension) {
    struct Case {
        const char *folder, *file, *ext, *want;
    };
    // Only the last component of the file name is kept, after a slash or a backslash, and only its
    // last extension is replaced: "no.ext.s" becomes "no.ext.png". A folder gets exactly one slash
    // whether or not it ends in one, and an empty folder gets none, so the path stays relative.
    const Case cases[] = {
        {"", "Layer 0", "png", "Layer 0.png"},
        {"out", "Layer 0", "png", "out/Layer 0.png"},
        {"out/", "x.tif", "png", "out/x.png"},
        {"out", "dir/sub/name.psd", "plist", "out/name.plist"},
        {"out", "C:\\x\\y.bmp", "png", "out/y.png"},
        {"out", "no.ext.s", "png", "out/no.ext.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(psd::psdLayerPathWithExtension(c.folder, c.file, c.ext), c.want) << c.file;
}

TEST(PsdTree, ChildCursorWalksInOrder) {
    psd::LayerGroup g("g");
    EXPECT_EQ(g.firstChild(), nullptr);
    g.addChild(std::make_unique<psd::Layer>("a"));
    g.addChild(std::make_unique<psd::LayerGroup>("b"));
    std::string names;
    // firstChild() puts the group's cursor at the start and nextChild() moves it, so the position
    // lives in the group and two walks over one group at the same time would disturb each other.
    for (psd::Record* c = g.firstChild(); c; c = g.nextChild()) names += c->name();
    EXPECT_EQ(names, "ab");
    // Asking again after the end still gives null and does not start over.
    EXPECT_EQ(g.nextChild(), nullptr);
}

TEST(PsdTree, FileWithoutLayersGivesAnEmptyDocument) {
    TempDir dir;
    File f = canvas(3, 2);
    // Each plane has 3 * 2 = 6 bytes, one per pixel. The merged image must not be turned into a
    // layer.
    f.merged = rawMerged({Bytes(6, 1), Bytes(6, 2), Bytes(6, 3)});
    auto doc = buildBytes(dir, build(f));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->children().empty());
    const fs::path out = dir.path() / "out";
    psd::psdTreeWriteDocument(*doc, out.string());
    EXPECT_TRUE(doc->layerNameList().empty());
    // With no layer to write, not even the output folder is made.
    EXPECT_FALSE(fs::exists(out));
}
