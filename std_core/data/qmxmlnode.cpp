// The XML tree, its writer and its lenient reader. The reader accepts what the writer produces
// and the hand-made and older files of the editor (comments, declarations, unmatched closing
// tags, LF or CR LF); it never fails on content and keeps its work linear in the file size.
#include "std_core/data/qmxmlnode.h"

#include "std_core/data/files.h"
#include "std_core/data/numbertext.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

const char* lineEndText(XmlLineEnd lineEnd) {
    return lineEnd == XmlLineEnd::LF ? "\n" : "\r\n";
}

struct Entity {
    std::string_view text;
    char character;
};
// Serves both directions: xmlUnescape decodes these forms, and xmlEscape guards a '&' that begins
// one of them. No form is a prefix of another, so their order does not matter. Other references,
// such as &apos; or &#10;, stay literal text.
const Entity kEntities[] = {{"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};

// Needs at <= text.size(), as compare throws beyond it. compare clips at the end of the text, so a
// cut-off "&am" matches nothing. The result points into the static table.
const Entity* entityAt(std::string_view text, std::size_t at) {
    for (const Entity& entity : kEntities)
        if (text.compare(at, entity.text.size(), entity.text) == 0) return &entity;
    return nullptr;
}

// Blanks between tokens of a tag. CR counts so that hand-edited CR LF files may break tags over
// lines; inside double quotes nothing is a blank.
bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// Splits tag text into tokens at blanks outside double quotes, the quotes kept in the token.
class TagTokens {
public:
    // Keeps only a view, as do the tokens it returns: the text must outlive them both.
    explicit TagTokens(std::string_view text) : text_(text) {}

    // The next token; empty at the end (trailing blanks give no token).
    std::string_view next() {
        while (at_ < text_.size() && isTagBlank(text_[at_])) ++at_;
        const std::size_t start = at_;
        // The quote state starts afresh for each token, and an unclosed quote runs to the end of
        // the tag. The text a="x y" b gives the tokens a="x y" and b; single quotes protect
        // nothing.
        bool quoted = false;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && isTagBlank(c))
                break;
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// name is a view into the reader's tag_ and is valid only until the next tag is collected; value
// owns its text because unescaping may change it.
struct Attribute {
    std::string_view name;
    std::string value;
};

// The attribute a token names: the text before the first '=' and the value after it with its
// quotes removed. A token that begins with '=' names none.
bool parseAttribute(std::string_view token, Attribute& attribute) {
    // Without '=' the whole token is the name and the value is empty. For w="12" the value part
    // has four characters, and cutting one at each end leaves 12.
    const std::size_t equals = token.find('=');
    if (equals == 0) return false;
    attribute.name = token.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : token.substr(equals + 1);
    if (value.size() >= 2) {
        value = value.substr(1, value.size() - 2);
    } else if (value.size() == 1 && (value[0] == '"' || value[0] == '\'')) {
        // A lone quote is what is left of a cut-off value; a lone other character is the value.
        value = std::string_view();
    }
    attribute.value = xmlUnescape(std::string(value));
    return true;
}

// Sets the parsed attributes in order with setAttribute's meaning (a repeated name keeps its
// last value, at the place of its last occurrence), without setAttribute's quadratic cost on
// tags with very many attributes.
void setAttributes(QMXmlNode& node, std::vector<Attribute>& attributes) {
    // Both ways give the same result: a=1 b=2 a=3 becomes b=2 a=3. The longer way appends without
    // looking at what the node already holds, so it needs a node without attributes, as handleTag
    // passes it.
    if (attributes.size() <= 8) {
        for (Attribute& a : attributes) node.setAttribute(std::string(a.name), a.value);
        return;
    }
    std::unordered_map<std::string_view, std::size_t> last;
    last.reserve(attributes.size());
    // Later occurrences overwrite earlier ones, so each name ends up with the index of its last
    // one; the next loop skips the others.
    for (std::size_t i = 0; i < attributes.size(); ++i) last[attributes[i].name] = i;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (last[attributes[i].name] != i) continue;
        node.attributeNames.emplace_back(attributes[i].name);
        node.attributeValues.push_back(std::move(attributes[i].value));
    }
}

// Builds the tree in one forward pass. run() cuts the bytes into comments, tags and text;
// handleTag() opens and closes elements on stack_, and text goes to the innermost open one.
// Damaged nesting is absorbed rather than reported.
class Reader {
public:
    Reader(QMXmlNode& root, std::string_view data) : root_(root), data_(data) {}

    void run() {
        // Every branch below moves p forward, which is what ends the loop on any input.
        std::size_t& p = at_;
        while (p < data_.size()) {
            while (p < data_.size() && isSpace(data_[p])) ++p;
            if (p >= data_.size()) break;
            // Tested before the general '<' case because a comment may contain '>' and whole tags.
            // An unclosed comment swallows the rest of the data.
            if (data_.compare(p, 4, "<!--") == 0) {
                const std::size_t close = data_.find("-->", p + 4);
                p = close == std::string_view::npos ? data_.size() : close + 3;
                continue;
            }
            if (data_[p] == '<') {
                ++p;
                // The first '>' ends the tag even inside quotes, so the writer depends on
                // xmlEscape turning '>' in values into &gt;.
                const std::size_t close = data_.find('>', p);
                const std::size_t stop = close == std::string_view::npos ? data_.size() : close;
                tag_.clear();
                // A stray '<' inside a tag is dropped: <a<b> reads as the tag ab.
                for (std::size_t i = p; i < stop; ++i)
                    if (data_[i] != '<') tag_ += data_[i];
                p = close == std::string_view::npos ? data_.size() : close + 1;
                handleTag();
            } else {
                const std::size_t open = data_.find('<', p);
                const std::size_t stop = open == std::string_view::npos ? data_.size() : open;
                std::string text;
                text.reserve(stop - p);
                // A raw '>' is dropped unless it is the last character of the run: "a>b>" gives
                // "ab>". Escaped ones are not affected, since unescaping comes afterwards.
                for (std::size_t i = p; i < stop; ++i)
                    if (data_[i] != '>' || i + 1 == stop) text += data_[i];
                p = stop;
                // Assigned, not appended, so the last run wins: <p>one<c></c>two</p> leaves "two"
                // in p. Text inside a skipped element is discarded; otherwise it would overwrite
                // that of the deepest kept element.
                if (ignoredDepth_ == 0) current().text = xmlUnescape(text);
            }
        }
    }

private:
    // With no element open the root stands in, so top-level elements become its children and stray
    // top-level text becomes its text.
    QMXmlNode& current() { return stack_.empty() ? root_ : *stack_.back(); }

    void handleTag() {
        std::string_view tag = tag_;
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        // The slash must go before the tag is split, or <br/> would be named "br/".
        if (selfClosing) tag.remove_suffix(1);
        TagTokens tokens(tag);
        const std::string_view tagName = tokens.next();
        // Declarations have no closing tag, so they must leave before the stack or the skip count
        // is touched.
        if (tagName.empty() || tagName[0] == '?' || tagName[0] == '!') return;
        // The name of a closing tag is not compared: it closes the innermost open element, a
        // skipped one first. One with nothing open is ignored.
        if (tagName[0] == '/') {
            if (ignoredDepth_ > 0)
                --ignoredDepth_;
            else if (!stack_.empty())
                stack_.pop_back();
            return;
        }
        // Every skipped element that expects a closing tag is counted, so that this tag does not
        // pop a kept one. With 256 elements open, <x><y/></x> takes the count to 1, leaves it
        // there for y, and brings it back to 0.
        if (ignoredDepth_ > 0 || stack_.size() >= std::size_t(QMXmlNode::kMaxReadDepth)) {
            if (!selfClosing) ++ignoredDepth_;
            return;
        }
        // Ancestors on the stack stay put: only the innermost open element gains children.
        QMXmlNode* child = current().addChild(std::string(tagName), std::string());
        // Clearing also drops the names left from the previous tag, whose views no longer match
        // tag_.
        attributes_.clear();
        for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
            Attribute attribute;
            if (parseAttribute(token, attribute)) attributes_.push_back(std::move(attribute));
        }
        setAttributes(*child, attributes_);
        if (!selfClosing) stack_.push_back(child);
    }

    QMXmlNode& root_;
    std::string_view data_;
    std::size_t at_ = 0;
    // The open elements, outermost first, without root_; never more than kMaxReadDepth of them.
    std::vector<QMXmlNode*> stack_;
    // Skipped elements still open. Above 0 only while stack_ is full, because closing tags lower
    // this count before they pop the stack.
    std::size_t ignoredDepth_ = 0;
    // Backs the token and attribute-name views of the current tag, so it must not change while
    // handleTag runs.
    std::string tag_;
    std::vector<Attribute> attributes_;
};

void writeIndent(std::string& out, int depth) {
    // The test also keeps a negative depth from turning into a huge unsigned count.
    if (depth > 0) out.append(std::size_t(depth) * 2, ' ');
}

// Writes the opening tag, and for a leaf the whole element; true when children follow.
bool writeOpening(std::string& out, const QMXmlNode& node, int depth, const char* lineBreak) {
    writeIndent(out, depth);
    out += '<';
    out += node.name;
    // The two lists are public and may differ in length; a name without a value is not written.
    const std::size_t n = std::min(node.attributeNames.size(), node.attributeValues.size());
    for (std::size_t i = 0; i < n; ++i) {
        out += ' ';
        out += node.attributeNames[i];
        out += "=\"";
        out += xmlEscape(node.attributeValues[i]);
        out += '"';
    }
    out += '>';
    // An empty leaf is written as <a></a>, not in the self-closing form. Its text touches both
    // tags, so no indentation gets into it.
    if (node.children.empty()) {
        out += xmlEscape(node.text);
        out += "</";
        out += node.name;
        out += '>';
        out += lineBreak;
        return false;
    }
    out += lineBreak;
    return true;
}

// Called once all children are out, so the text of a parent stands on its own line after the last
// child.
void writeClosing(std::string& out, const QMXmlNode& node, int depth, const char* lineBreak) {
    if (!node.text.empty()) {
        writeIndent(out, depth);
        out += xmlEscape(node.text);
        out += lineBreak;
    }
    writeIndent(out, depth);
    out += "</";
    out += node.name;
    out += '>';
    out += lineBreak;
}

bool flush(std::string& out, std::FILE* file) {
    const bool ok = out.empty() || std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Cleared even after a failure, so the buffer stays small while write() carries on.
    out.clear();
    return ok;
}

} // namespace

// A '&' is escaped only where an entity would be read: "a&b" stays as it is, while "&lt;" becomes
// "&amp;lt;", which xmlUnescape turns back into "&lt;".
std::string xmlEscape(const std::string& value) {
    if (value.find_first_of("\"<>&") == std::string::npos) return value;
    std::string out;
    out.reserve(value.size() + 16);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && entityAt(value, i))
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

std::string xmlUnescape(const std::string& value) {
    if (value.find('&') == std::string::npos) return value;
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const Entity* entity = value[i] == '&' ? entityAt(value, i) : nullptr;
        if (entity) {
            out += entity->character;
            // Steps over the whole entity, so decoded characters are never scanned again:
            // "&amp;lt;" gives "&lt;", not "<".
            i += entity->text.size();
        } else {
            out += value[i++];
        }
    }
    return out;
}

QMXmlNode::~QMXmlNode() {
    destroyChildren();
}

// Iterative, so that freeing a deep tree needs no stack in proportion to its depth: every node
// hands its children to the work list before it is destroyed childless.
void QMXmlNode::destroyChildren() {
    // This return also ends the recursion: the nodes destroyed below are childless by then, so
    // their destructors stop here.
    if (children.empty()) return;
    std::vector<QMXmlNode> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        // Moved out before pop_back destroys the slot, and before the pushes below can reallocate
        // the list.
        QMXmlNode node = std::move(pending.back());
        pending.pop_back();
        for (QMXmlNode& child : node.children) pending.push_back(std::move(child));
        node.children.clear();
    }
}

QMXmlNode* QMXmlNode::addChild(const std::string& childName, const std::string& childText) {
    children.emplace_back();
    QMXmlNode& child = children.back();
    child.name = childName;
    child.text = childText;
    return &child;
}

// Searches direct children only and gives the first match in document order, or null.
QMXmlNode* QMXmlNode::findChild(const std::string& childName) {
    for (QMXmlNode& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

const QMXmlNode* QMXmlNode::findChild(const std::string& childName) const {
    for (const QMXmlNode& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

bool QMXmlNode::hasAttribute(const std::string& attributeName) const {
    for (const std::string& n : attributeNames)
        if (n == attributeName) return true;
    return false;
}

std::string QMXmlNode::getAttribute(const std::string& attributeName,
                                    const std::string& defaultValue) const {
    // A name without a matching value counts as absent here and gives the default, whereas
    // hasAttribute looks at the names alone.
    const std::size_t n = std::min(attributeNames.size(), attributeValues.size());
    for (std::size_t i = 0; i < n; ++i)
        if (attributeNames[i] == attributeName) return attributeValues[i];
    return defaultValue;
}

int QMXmlNode::setAttribute(const std::string& attributeName, const std::string& value) {
    // Stops at the first match, relying on names being unique, which this method maintains. With
    // a, b, c present, setting a gives b, c, a and returns 2, so indices returned earlier may
    // shift.
    for (std::size_t i = 0; i < attributeNames.size(); ++i) {
        if (attributeNames[i] != attributeName) continue;
        attributeNames.erase(attributeNames.begin() + i);
        if (i < attributeValues.size()) attributeValues.erase(attributeValues.begin() + i);
        break;
    }
    attributeNames.push_back(attributeName);
    attributeValues.push_back(value);
    return static_cast<int>(attributeNames.size()) - 1;
}

int QMXmlNode::setAttribute(const char* attributeName, const char* value) {
    // Null pointers become empty strings, since constructing std::string from null is undefined.
    return setAttribute(std::string(attributeName ? attributeName : ""),
                        std::string(value ? value : ""));
}

int QMXmlNode::setAttribute(const std::string& attributeName, float value) {
    return setAttribute(attributeName, formatFixed6(value));
}

bool QMXmlNode::write(std::FILE* file, int depth, XmlLineEnd lineEnd) const {
    if (!file) return false;
    const char* const lineBreak = lineEndText(lineEnd);
    // One open element and the index of its next child. These frames replace recursion, so a deep
    // tree costs heap rather than stack.
    struct Frame {
        const QMXmlNode* node;
        std::size_t next;
        int depth;
    };
    constexpr std::size_t kFlushSize = 1 << 16;
    std::string out;
    bool ok = true;
    std::vector<Frame> open;
    // A leaf is complete after writeOpening and gets no frame.
    if (writeOpening(out, *this, depth, lineBreak)) open.push_back({this, 0, depth});
    while (!open.empty()) {
        Frame& top = open.back();
        if (top.next < top.node->children.size()) {
            const QMXmlNode& child = top.node->children[top.next++];
            // Read before the push below, which may reallocate open and leave top dangling.
            const int childDepth = top.depth + 1;
            if (writeOpening(out, child, childDepth, lineBreak))
                open.push_back({&child, 0, childDepth});
        } else {
            writeClosing(out, *top.node, top.depth, lineBreak);
            open.pop_back();
        }
        // flush comes first in the expression so that it runs even after an earlier failure;
        // otherwise out would go on growing.
        if (out.size() >= kFlushSize) ok = flush(out, file) && ok;
    }
    ok = flush(out, file) && ok;
    // True means the stream accepted the data; some may still sit in its buffer, so closing the
    // file can still fail.
    return ok && !std::ferror(file);
}

bool QMXmlNode::writeFile(const std::string& path, XmlLineEnd lineEnd) const {
    AtomicFileWriter writer;
    if (!writer.open(path)) return false;
    // The children are written at depth 0, as this node is only a container: its own name, text
    // and attributes are left out. commit() is reached only if every child succeeded.
    for (const QMXmlNode& child : children)
        if (!child.write(writer.file(), 0, lineEnd)) return false;
    return writer.commit();
}

bool QMXmlNode::readFile(const std::string& path, long long maxBytes) {
    if (path.empty()) return false;
    const long long limit = maxBytes < kMaxFileBytes ? maxBytes : kMaxFileBytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const std::size_t oldCount = children.size();
    bool ok = false;
    try {
        std::string data;
        struct stat info;
        // Refuses a file that is too large before reading any of it; a negative limit fails here
        // too, before it is converted to unsigned below.
        if (::fstat(::fileno(file), &info) == 0 && info.st_size <= limit) {
            if (S_ISREG(info.st_mode)) data.reserve(std::size_t(info.st_size));
            char buffer[1 << 16];
            std::size_t got;
            ok = true;
            while (ok && (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
                data.append(buffer, got);
                // Checked again on the bytes actually read, because a file can grow meanwhile and
                // the size reported for a pipe or device says little.
                ok = data.size() <= std::size_t(limit);
            }
            ok = ok && !std::ferror(file);
        }
        std::fclose(file);
        // Keeps the handler below from closing the file twice when parsing runs out of memory.
        file = nullptr;
        if (ok) readText(data.data(), data.size());
    } catch (const std::bad_alloc&) {
        if (file) std::fclose(file);
        ok = false;
    }
    // Removes the elements a broken-off parse had already appended; children from before the call
    // stay.
    if (!ok && children.size() > oldCount) children.resize(oldCount);
    return ok;
}

void QMXmlNode::readText(const char* data, std::size_t size) {
    if (!data || size == 0) return;
    // The reader only borrows the bytes during run(); the tree keeps its own copies, so the caller
    // may free them afterwards.
    Reader(*this, std::string_view(data, size)).run();
}
