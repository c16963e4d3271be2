// Layer-effect presets (snfx): the current layer's effects at frame 0 in a folder archive, and
// their import onto another layer as a single undoable append.
#include "core/document.h"

#include "core/effectelements.h"
#include "core/imageeffect/imageeffect.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char kPresetXml[] = "Document.xml";

} // namespace

bool Document::saveLayerEffectsPreset(const std::string& folder, const std::string& path) {
    DocumentLayer* layer = getCurrentLayer();
    if (!layer) return false;
    QMXmlNode tree;
    QMXmlNode* document = tree.addChild("document", "");
    document->setAttribute("version", intToString(version));
    QMXmlNode* list = document->addChild("layereffects", "");
    for (ImageEffect* effect : layer->effects) writeEffect(effect, list, 0);
    if (!tree.writeFile(folder + kPresetXml)) return false;
    // The archive replaces the old one only when written whole, so a failure keeps the last
    // good preset.
    return FolderArchive::pack(QMString(folder.c_str()), QMString(path.c_str()));
}

bool Document::loadLayerEffectsPreset(const std::string& folder, const std::string& path) {
    DocumentLayer* layer = getCurrentLayer();
    if (!layer) return false;
    // A damaged archive still yields whatever whole records it holds; Document.xml decides.
    FolderArchive::unpack(QMString(path.c_str()), QMString(folder.c_str()));
    QMXmlNode tree;
    if (!tree.readFile(folder + kPresetXml)) return false;
    const QMXmlNode* document = tree.findChild("document");
    if (!document) return false;
    const QMXmlNode* list = document->findChild("layereffects");
    if (!list) return false;

    std::vector<std::unique_ptr<ImageEffect>> read;
    for (const QMXmlNode& child : list->children) {
        if (child.name != "effect") continue;
        if (ImageEffect* effect = readEffect(child, folder)) read.emplace_back(effect);
    }
    if (read.empty()) return false;

    recordLayerEffectsUndo();
    for (std::unique_ptr<ImageEffect>& effect : read) layer->insertEffect(effect.release(), -1);
    clearCachedComposite();
    return true;
}
