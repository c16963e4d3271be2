// Edits the "Document.xml" of a packed project file in place, to make the damaged, newer or
// partly readable projects that loading must survive.
#pragma once

#include <functional>
#include <string>

// Unpacks the project at path, hands its "Document.xml" text to edit and packs it again; a step
// that fails is a test failure.
void patchProject(const std::string& path, const std::function<void(std::string&)>& edit);
