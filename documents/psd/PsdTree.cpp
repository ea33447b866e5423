// The PSD import tree and its writers; see PsdTree.h.
#include "documents/psd/PsdTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/gfx/codec/Codec.h"

namespace psd {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8SequenceLength(const std::string& s, size_t i) {
    // Bytes are read as unsigned because char may be signed, which would make the range tests
    // below fail for values from 0x80 up.
    const auto b = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t c = b(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so neither is
    // taken as a lead byte. The mask keeps the lead's payload bits.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates. E0 80 AF, for example, decodes
    // to 0x2F, which belongs in one byte. Two-byte forms need no test, as C2 80 is already 0x80.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool isValidUTF8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Control characters cannot be stored in an XML property list.
bool isStorable(const std::string& s) {
    for (char ch : s) {
        uint8_t c = uint8_t(ch);
        // Tab, line feed and carriage return are the control characters XML allows. Bytes from
        // 0x80 up pass this test and are left to the UTF-8 check.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    }
    return isValidUTF8(s);
}

// Expects a code point that has already been cleaned, as unicodeNameUTF8 does; surrogates are not
// filtered here. The shift binds tighter than the OR, so 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the
// bytes C3 A9.
void appendUTF8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A real directory (not a symbolic link) at path, created when missing.
bool ensureDirectory(const std::string& path) {
    // Creating first and looking afterwards leaves no gap between a test and the creation. One
    // level is made at a time, so the parent must exist; writeGroup makes each folder before it
    // descends.
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory is refused and nothing is
    // written through it.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathIsFree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode);  // an existing folder of ours is used as it is
}

// Walks a group, writing into folder; names are recorded relative to the output folder
// with the prefix relative (empty or ending in "/").
int writeGroup(Document& document, const std::string& folder, const std::string& relative, LayerGroup& group,
               int number, int total) {
    // A group with no layers at any depth takes no number and leaves no folder behind.
    if (psdTreeCountLayers(group) == 0) return number;
    if (!folder.empty() && !ensureDirectory(folder)) {
        core::logTagged("PSD", "cannot create the folder %s: %s", folder.c_str(), std::strerror(errno));
        return number + psdTreeCountLayers(group);  // its layers are missing; numbers stay unique
    }
    const std::string base = folder.empty() ? std::string() : (endsWith(folder, "/") ? folder : folder + "/");
    // Names given out at this level. The set is needed as well as pathIsFree, which accepts an
    // existing directory and so would let two sibling groups share one folder.
    std::set<std::string> usedFolders;
    // The walk uses the group's own cursor. Recursing into a child is fine because it moves the
    // child's cursor, but nothing called from this loop may restart the walk of this same group.
    for (Record* child = group.firstChild(); child; child = group.nextChild()) {
        if (child->isGroup()) {
            auto& sub = static_cast<LayerGroup&>(*child);
            if (psdTreeCountLayers(sub) == 0) continue;
            const std::string stem = psdGroupFolderName(sub.name());
            std::string name = stem;
            // Two sibling groups named "Ink" become "Ink" and "Ink 2"; the second name also moves
            // on if something other than a directory is in the way.
            for (int k = 2; usedFolders.count(name) || !pathIsFree(base + name); ++k)
                name = stem + " " + std::to_string(k);
            usedFolders.insert(name);
            // Numbers run through the whole tree, not per folder: a group that starts at 3 and
            // holds two layers hands back 5 for the next sibling.
            number = writeGroup(document, base + name, relative + name + "/", sub, number, total);
        } else {
            auto& layer = static_cast<Layer&>(*child);
            const std::string file = "Layer " + std::to_string(number);
            // The hook runs right before the write and the pixels are released right after it, so
            // a deferred layer decoded by the hook is held only for its own turn.
            if (document.prepareLayer) document.prepareLayer(layer);
            psdTreeWriteLayer(layer, psdLayerPathWithExtension(folder, file, "png"));
            layer.releasePixels();
            // Recorded without an extension, and even when the write failed, since
            // psdTreeWriteLayer only logs its errors.
            document.mutableLayerNameList().push_back(relative + file);
            ++number;
            // number has already moved on, so four layers starting from 0 report 0.25, 0.5, 0.75
            // and 1.
            if (document.progress()) document.progress()(float(number) / float(total));
        }
    }
    return number;
}

}  // namespace

void Record::setUnicodeName(const uint16_t* units, int32_t count) {
    unicodeName_.clear();
    // A null pointer gives an empty name whatever the count. Trailing NULs are dropped so that a
    // name made only of them counts as empty and displayName falls back to the other one.
    for (int32_t i = 0; units && i < count; ++i) unicodeName_.push_back(char16_t(units[i]));
    while (!unicodeName_.empty() && unicodeName_.back() == 0) unicodeName_.pop_back();
}

std::string Record::unicodeNameUTF8() const {
    std::string out;
    const std::u16string& u = unicodeName_;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        // A high surrogate counts only with a low one right after it. D83D DE00 becomes 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and the extra step of i skips the second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half a pair has no valid UTF-8 form, so it is replaced.
            c = 0xFFFD;
        }
        // XML cannot hold most control characters, U+FFFE or U+FFFF. Replacing them here lets
        // psdTreeWriteLayer store this name without the isStorable test that the other name needs.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
        appendUTF8(out, c);
    }
    return out;
}

std::string Record::displayName() const {
    if (!unicodeName_.empty()) return unicodeNameUTF8();
    // The byte name has no stated encoding. It is shown only if it reads as valid UTF-8; otherwise
    // the result is empty and the caller has to supply a name.
    return isStorable(name_) ? name_ : std::string();
}

const char* Record::blendModeName() const { return psdBlendModeName(*this); }

// The position is kept in the group, so there can be one walk of a group at a time, and this call
// restarts it.
Record* LayerGroup::firstChild() {
    cursor_ = 0;
    return children_.empty() ? nullptr : children_[0].get();
}

Record* LayerGroup::nextChild() {
    // Once the walk has ended, further calls keep returning null and the cursor stays at the end.
    if (cursor_ >= children_.size()) return nullptr;
    ++cursor_;
    return cursor_ < children_.size() ? children_[cursor_].get() : nullptr;
}

Document::Document(std::string name, int32_t width, int32_t height)
    : LayerGroup(std::move(name)), width_(width), height_(height) {
    core::log("width %d height %d", width, height);
}

// Folds the blend modes into three names: darkening modes that multiply, lightening modes that
// screen, and Normal for the rest of the table, including darken, overlay and pass-through. A key
// outside the table has the number 100 and gives "unknown".
const char* psdBlendModeName(const Record& node) {
    switch (node.blendMode()) {
    case psd_blend_mode_multiply:
    case psd_blend_mode_color_burn:
    case psd_blend_mode_linear_burn: return "Multiply";
    case psd_blend_mode_lighten:
    case psd_blend_mode_screen:
    case psd_blend_mode_color_dodge:
    case psd_blend_mode_linear_dodge: return "Screen";
    default: return node.blendMode() >= 0 && node.blendMode() <= psd_blend_mode_pass_through ? "Normal" : "unknown";
    }
}

namespace {

// The tree of a loaded context. Deferred: layers keep a reference to their record and decode
// later; otherwise the tree takes each record's pixels over, freeing the context's copy at
// once, so the file is never held twice.
std::unique_ptr<Document> treeOf(const std::string& path, psd_context* ctx, bool deferred) {
    auto document = std::make_unique<Document>(path, ctx->width, ctx->height);
    // Reads the mask values before it frees the record's pixels, so its last step must stay last.
    // For a deferred layer the mask gets its bounds and default colour here but no values;
    // Layer::loadPixels fills those in.
    auto copyAttributes = [ctx, deferred](Record& node, psd_layer_record& rec, int32_t index) {
        node.setBlendMode(rec.blend_mode);
        node.setOpacity(rec.opacity);
        node.setTransparencyProtected(rec.transparency_protected);
        node.setVisible(rec.visible);
        node.setClipping(rec.clipping);
        node.setUnicodeName(rec.unicode_name, rec.unicode_name_length);
        // A group's mask is needed whole by every layer in it: decoded now (groups have no
        // pixels of their own).
        if (deferred && node.isGroup() && rec.has_mask && psd_layer_record_load_pixels(ctx, index) != psd_status_done)
            rec.has_mask = 0;
        if (rec.has_mask) {
            Mask m;
            m.left = rec.mask_left;
            m.top = rec.mask_top;
            m.width = rec.mask_width;
            m.height = rec.mask_height;
            m.defaultColor = rec.mask_default_color;
            if (rec.mask_data) m.values.assign(rec.mask_data, rec.mask_data + size_t(m.width) * size_t(m.height));
            node.setMask(std::move(m));
        }
        // A deferred layer is skipped because nothing of it has been decoded yet.
        if (node.isGroup() || !deferred) psd_layer_record_free_pixels(ctx, index);
    };
    // From the top record down; a folder record opens a group that the next divider closes.
    std::vector<LayerGroup*> open{document.get()};
    // Records are stored bottom first, so counting down meets a group's folder record before its
    // contents and its divider after them. The records folder A, layer, divider, layer, read in
    // that order, put the first layer in A and the second beside A. Children therefore stand top
    // first.
    for (int32_t index = ctx->layer_record_count - 1; index >= 0; --index) {
        psd_layer_record& rec = ctx->layer_records[index];
        switch (rec.layer_type) {
        case psd_layer_type_folder: {
            auto group = std::make_unique<LayerGroup>(rec.layer_name);
            copyAttributes(*group, rec, index);
            // The pointer is taken before ownership moves to the parent. It stays valid because
            // the group itself does not move, only the unique_ptr that holds it.
            LayerGroup* raw = group.get();
            open.back()->addChild(std::move(group));
            open.push_back(raw);
            break;
        }
        case psd_layer_type_hidden:
            // Any divider closes the innermost group; one outside every group is ignored.
            if (open.size() > 1) open.pop_back();
            break;
        case psd_layer_type_normal: {
            auto layer = std::make_unique<Layer>(rec.layer_name);
            layer->setBounds(rec.left, rec.top, rec.width, rec.height);
            if (deferred)
                layer->setSource(ctx, index);
            else if (rec.image_data)
                layer->setPixels(rec.image_data, size_t(rec.width) * size_t(rec.height));
            // Must follow setPixels: without deferral this call ends by freeing the record's
            // pixels.
            copyAttributes(*layer, rec, index);
            open.back()->addChild(std::move(layer));
            break;
        }
        default:
            break;  // no rule for other record types
        }
    }
    // A file without layer records still has its flattened picture, which is kept for the caller;
    // no layer is made of it here.
    if (ctx->layer_record_count == 0 && ctx->merged_image_data)
        document->mergedPixels().assign(ctx->merged_image_data,
                                        ctx->merged_image_data + size_t(ctx->width) * size_t(ctx->height));
    return document;
}

}  // namespace

int Layer::loadPixels() {
    // Does nothing for a layer built with its pixels or one already decoded, so it can be called
    // again freely. After releasePixels the vector is empty and the next call decodes afresh.
    if (!source_ || !pixels_.empty()) return psd_status_done;
    const int status = psd_layer_record_load_pixels(source_, record_);
    if (status != psd_status_done) return status;
    psd_layer_record& rec = source_->layer_records[record_];
    if (rec.image_data) pixels_.assign(rec.image_data, rec.image_data + size_t(rec.width) * size_t(rec.height));
    if (mask() && rec.mask_data) {
        // The mask is copied, filled and set again, which keeps the bounds and default colour from
        // the tree's construction.
        Mask m = *mask();
        m.values.assign(rec.mask_data, rec.mask_data + size_t(m.width) * size_t(m.height));
        setMask(std::move(m));
    }
    // The layer has its own copy by now, so the record's is dropped and the pixels are not held
    // twice.
    psd_layer_record_free_pixels(source_, record_);
    return psd_status_done;
}

void Layer::releasePixels() {
    // Without a source the pixels could not be decoded again, so a layer built with them keeps
    // them.
    if (!source_) return;
    std::vector<uint32_t>().swap(pixels_);  // "= {}" would keep the storage
    if (mask()) {
        // Only the values go. The bounds and default colour stay, because loadPixels sizes the
        // refilled mask by them.
        Mask m = *mask();
        std::vector<uint8_t>().swap(m.values);
        setMask(std::move(m));
    }
}

std::unique_ptr<Document> PsdTreeBuilder::build(int& status) { return build(status, nullptr, 0); }

std::unique_ptr<Document> PsdTreeBuilder::build(int& status, const uint8_t* data, size_t size) {
    psd_context* ctx = nullptr;
    // Null data means reading from the path given to the builder; otherwise the path serves only
    // as the document's name.
    status = data ? psd_image_load_from_memory(&ctx, data, size, &limits_)
                  : psd_image_load_with_limits(&ctx, path_.c_str(), &limits_);
    if (status != psd_status_done) return nullptr;
    auto document = treeOf(path_, ctx, false);
    // By now the tree has its own copies and no layer refers to the context, which is why it can
    // go before the document is returned.
    psd_image_free(ctx);
    status = psd_status_done;
    return document;
}

// The layers point into the context, and the context reads its pixels from bytes, so both have to
// live as long as the document.
std::unique_ptr<Document> PsdTreeBuilder::buildDeferred(int& status, std::vector<uint8_t> bytes) {
    psd_context* raw = nullptr;
    status = psd_image_load_records(&raw, bytes.data(), bytes.size(), &limits_);
    if (status != psd_status_done) return nullptr;
    // From here on every way out frees the context, including an exception while the tree is
    // built.
    std::shared_ptr<psd_context> ctx(raw, psd_image_free);
    auto document = treeOf(path_, raw, true);
    // Moving the vector passes on its storage instead of copying it, so the context's pointers
    // into the file remain good.
    document->keepSource(std::move(ctx), std::move(bytes));
    status = psd_status_done;
    return document;
}

// A group counts for its contents, not for itself: a group with two layers beside a single layer
// gives 3, and nested empty groups give 0.
int psdTreeCountLayers(const LayerGroup& group) {
    int count = 0;
    for (const auto& child : group.children())
        count += child->isGroup() ? psdTreeCountLayers(static_cast<const LayerGroup&>(*child)) : 1;
    return count;
}

void psdTreeWriteDocument(Document& document, const std::string& folder) {
    const int total = psdTreeCountLayers(document);
    psdTreeWriteGroup(document, folder, document, 0, total);
}

// firstLayer lets a caller continue the numbering of earlier writes, and the returned number is
// the next unused one. totalLayers affects progress only.
int psdTreeWriteGroup(Document& document, const std::string& folder, LayerGroup& group, int firstLayer,
                      int totalLayers) {
    return writeGroup(document, folder, "", group, firstLayer, totalLayers);
}

void psdTreeWriteLayer(const Layer& layer, const std::string& pngPath) {
    core::Dictionary info;
    info["x"] = layer.left();
    info["y"] = layer.top();
    info["width"] = layer.width();
    info["height"] = layer.height();
    info["blend mode"] = psdBlendModeName(layer);
    info["opacity"] = int(layer.opacity());
    info["transparency protected"] = int(layer.transparencyProtected());
    info["visible"] = int(layer.visible());
    // A name in some other encoding is left out, as it could not be stored in the property list.
    if (isStorable(layer.name())) info["spacedNamed"] = layer.name();
    info["unicode name"] = layer.unicodeNameUTF8();
    // Written before the pixels are looked at, so a layer of no area, or one not decoded, still
    // leaves its attributes, without a PNG beside them.
    if (!core::plist::writeFile(pngPath + ".plist", core::Value(std::move(info))))
        core::logTagged("PSD", "cannot write %s.plist", pngPath.c_str());

    const size_t count = size_t(layer.width()) * size_t(layer.height());
    // The loop below indexes up to count, so the stored pixels must match the bounds exactly.
    if (count == 0 || layer.pixelCount() != count) return;
    // PNG keeps straight alpha, as the layer's pixels are.
    gfx::codec::RgbaBuffer image{layer.width(), layer.height(), gfx::codec::Bytes(count * 4)};
    uint8_t* rgba = image.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        // ARGB is taken apart by shifts, independent of byte order: 0x80FF4020 is written as FF 40
        // 20 80.
        const uint32_t p = layer.pixels()[i];
        rgba[i * 4 + 0] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    const gfx::codec::Bytes png = gfx::codec::encodePNGQuickly(image);
    // An empty result from the encoder is handled as a failed write. Either way the failure is
    // logged and the export goes on with the next layer.
    if (png.empty() || !core::writeFileAtomically(pngPath, png)) core::logTagged("PSD", "cannot write %s", pngPath.c_str());
}

std::string psdLayerPathWithExtension(const std::string& folder, const std::string& fileName,
                                      const std::string& extension) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    // Only the last path component of fileName is used, so it cannot lead out of folder. A
    // backslash counts as a separator only if there is no slash.
    size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) slash = fileName.rfind('\\');
    std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // Any extension is replaced: "a/Layer 3.tif" with folder "out" and "png" gives "out/Layer
    // 3.png".
    size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.resize(dot);
    return path + last + "." + extension;
}

std::string psdGroupFolderName(const std::string& groupName) {
    std::string out;
    for (size_t i = 0; i < groupName.size();) {
        size_t n = utf8SequenceLength(groupName, i);
        const uint8_t c = uint8_t(groupName[i]);
        // Slashes, control characters and bytes that are not valid UTF-8 each become one
        // underscore, so "a/b" turns into "a_b". An invalid byte advances by one, which keeps the
        // loop moving.
        if (n == 0 || c == '/' || c < 0x20 || c == 0x7F) {
            out += '_';
            i += n ? n : 1;
        } else {
            out.append(groupName, i, n);
            i += n;
        }
    }
    if (out.size() > 200) {
        // Steps back to the start of a character so the cut does not split one. If three bytes
        // stand at 199 to 201, the cut moves from 200 to 199 and the whole character is dropped.
        size_t cut = 200;
        while (cut > 0 && (uint8_t(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty()) out = "Group";
    // These two names mean the folder itself and its parent; they become "_" and "__".
    if (out == "." || out == "..") out.assign(out.size(), '_');
    // Keeps a group's folder from ending like the files written beside it. It runs after the cut,
    // so a name can reach 201 bytes.
    if (endsWith(out, ".png") || endsWith(out, ".plist")) out += '_';
    return out;
}

}  // namespace psd
