// The in-place project edit of projectpatch.h.
#include "support/projectpatch.h"

#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

void patchProject(const std::string& path, const std::function<void(std::string&)>& edit) {
    TempFolder work;
    const QMString folder((work.path() + "/").c_str());
    ASSERT_TRUE(FolderArchive::unpack(path.c_str(), folder));
    std::string xml = readBytesFile(work.file("Document.xml"));
    // Each ASSERT returns from this function only, so the calling test runs on. Packing is the
    // last step: a failed unpack, read or write ends the edit before pack is asked to write to
    // path.
    ASSERT_FALSE(xml.empty());
    edit(xml);
    ASSERT_TRUE(writeBytesFile(work.file("Document.xml"), xml));
    ASSERT_TRUE(FolderArchive::pack(folder, path.c_str()));
}
