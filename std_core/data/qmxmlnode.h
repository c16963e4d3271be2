// QMXmlNode: the element tree behind every XML file of the editor (projects, palettes, presets,
// preferences), with its writer and its lenient reader.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The line break the writer puts after every element: projects, palettes and presets keep the
// CR LF of their format; files read only by this program on this system may use LF.
enum class XmlLineEnd { CR_LF, LF };

class QMXmlNode {
public:
    std::vector<QMXmlNode> children;
    std::string text;
    std::string name;
    std::vector<std::string> attributeNames;
    std::vector<std::string> attributeValues;

    // Elements nested deeper than this are skipped when reading, so that no file can build a
    // tree whose copy or traversal exhausts the stack.
    static constexpr int kMaxReadDepth = 256;
    // Larger files are refused: no file of the editor comes near, and reading one whole would
    // only exhaust memory.
    static constexpr long long kMaxFileBytes = 1LL << 30;

    QMXmlNode() = default;
    QMXmlNode(const QMXmlNode& other) = default;
    QMXmlNode(QMXmlNode&& other) noexcept = default;
    QMXmlNode& operator=(const QMXmlNode& other) = default;
    QMXmlNode& operator=(QMXmlNode&& other) noexcept = default;
    ~QMXmlNode();

    // The pointer stays valid until the next child is added to this node.
    QMXmlNode* addChild(const std::string& childName, const std::string& childText);
    int childCount() const { return static_cast<int>(children.size()); }
    QMXmlNode* findChild(const std::string& childName);
    const QMXmlNode* findChild(const std::string& childName) const;

    bool hasAttribute(const std::string& attributeName) const;
    std::string getAttribute(const std::string& attributeName,
                             const std::string& defaultValue) const;
    // Removes any attribute of that name, appends the pair at the end and returns its index.
    int setAttribute(const std::string& attributeName, const std::string& value);
    int setAttribute(const char* attributeName, const char* value);
    // Six decimals in the C locale, as "%f" prints them.
    int setAttribute(const std::string& attributeName, float value);

    // Writes this element and its subtree, indented by two spaces per level from depth; false
    // when a write failed.
    bool write(std::FILE* file, int depth, XmlLineEnd lineEnd = XmlLineEnd::CR_LF) const;
    // Writes the children of this node (not the node itself) as a whole new file. The old file
    // is replaced only when everything was written; false otherwise.
    bool writeFile(const std::string& path, XmlLineEnd lineEnd = XmlLineEnd::CR_LF) const;
    // Appends the file's top-level elements to the children. False only for an empty path, a
    // file that cannot be read or is larger than maxBytes (at most kMaxFileBytes), or a lack of
    // memory (then nothing is added); malformed content reads as far as it makes sense.
    bool readFile(const std::string& path, long long maxBytes = kMaxFileBytes);
    // The same reading from bytes in memory.
    void readText(const char* data, std::size_t size);

    void destroyChildren();
};

// The writer's and reader's entity forms: '"', '<' and '>' become &quot; &lt; &gt;, and '&' only
// where it would otherwise be read as the start of one of these or of &amp;.
std::string xmlEscape(const std::string& value);
std::string xmlUnescape(const std::string& value);
