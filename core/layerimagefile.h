// Compressed layer images (tsrz): the bytes of a raw layer image (tsr) as one Zstandard frame at
// level 5, the form in which a project folder stores every bitmap image.
#pragma once

#include <optional>
#include <string>

class IntImage;

// Writes folder + name + ".tsrz" (folder ends with '/') and answers name + ".tsrz", the name
// "Document.xml" stores; nothing when the name leaves the folder or the file could not be
// written completely (a partly written file is removed).
std::optional<std::string> saveLayerImage(const std::string& folder, const std::string& name,
                                          const IntImage& image);
// Reads folder + fileName into image. A name whose extension is not "tsrz" in any letter case
// goes to loadImageFile as it is (older projects name other image files). Names come from
// project files, so an absolute name or one with a ".." element fails. A failed load leaves
// image as it was.
bool loadLayerImage(const std::string& folder, const std::string& fileName, IntImage& image);

// The compressed file at path: written and flushed completely, or false (the file is left).
bool writeLayerImageFile(const std::string& path, const IntImage& image);
// The decompressed bytes must be a complete raw image of exactly the size its header declares:
// unlike a plain tsr, a short one is damage, not a load.
bool readLayerImageFile(const std::string& path, IntImage& image);
