// The layer tree the layers window's tests share: root; A{A1, A2}; B; C (collapsed){C1},
// each layer reachable by its name.
#pragma once

#include "support/documentbuilder.h"

#include <map>
#include <string>

namespace layertree {

inline std::map<std::string, DocumentLayer*> build(Document& doc) {
    std::map<std::string, DocumentLayer*> layer;
    for (const char* name : {"C", "B", "A"})
        layer[name] = testdoc::addBitmapLayer(doc, testdoc::markedImage(8, 4, 1), name);
    layer["A1"] = testdoc::addChildLayer(doc, layer["A"], "A1", 2);
    layer["A2"] = testdoc::addChildLayer(doc, layer["A"], "A2", 3);
    layer["C1"] = testdoc::addChildLayer(doc, layer["C"], "C1", 4);
    layer["C"]->collapsed = true;
    layer["root"] = &doc.master;
    return layer;
}

} // namespace layertree
