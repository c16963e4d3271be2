// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks): binary data such as effect
// image parameters and colour profiles travelling inside XML text.
#pragma once

#include <string>
#include <vector>

// Appends the encoding of data to out; always true.
bool base64Encode(const std::vector<unsigned char>& data, std::string& out);
// Appends the decoded bytes to out. The first '=' ends the text; any other character outside
// the alphabet (blanks and line breaks included) ends it with false. Bytes decoded up to the
// end, a final group of 2 or 3 characters included, stay in out either way.
bool base64Decode(const std::string& text, std::vector<unsigned char>& out);
